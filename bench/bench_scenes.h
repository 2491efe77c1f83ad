// SPDX-License-Identifier: MIT
// The scenes the benchmark times, built deterministically from fixed seeds:
// what hosts draw (a dome, nested and squarified treemaps, masses of small
// tiles, outlines), each with its name in the results and the ratio to the
// plain host loop it aims at.
#ifndef TAMRIX_BENCH_SCENES_H
#define TAMRIX_BENCH_SCENES_H

#include <string>
#include <vector>

#include "tamrix_test/records.h"

namespace tamrix_bench {

struct BenchScene : tamrix_test::Scene {
    std::string name, title;
    double target = 0;  // the ratio to the plain loop aimed at; 0: none
};

// Every scene, built on first use, in the order of the closing table.
const std::vector<BenchScene> &scenes();

// The scene of that name; it must exist.
const BenchScene &scene(const std::string &name);

// Builds that one scene alone; false when there is none of that name.
bool build_scene(const std::string &name, BenchScene &s);

}  // namespace tamrix_bench

#endif
