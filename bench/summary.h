// SPDX-License-Identifier: MIT
// The benchmark's output in the format asked for, and after it one table:
// per scene the median time of the plain host loop, of each kernel and of
// the shared libraries, their ratios, and each target with a mark where it
// is missed.
#ifndef TAMRIX_BENCH_SUMMARY_H
#define TAMRIX_BENCH_SUMMARY_H

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

#include "targets_reporter.h"

namespace tamrix_bench {

class SummaryReporter : public TargetsReporter {
   public:
    // The table's columns after the plain loop (kernel names, "shared",
    // "baseline"), and the column the targets are held to.
    SummaryReporter(std::vector<std::string> columns, std::string chosen);
    bool ReportContext(const Context &context) override;

   private:
    void runs_seen(const std::vector<Run> &runs) override;
    void print_targets(FILE *out) override;
    double time(const std::string &name) const;
    void print_scenes(FILE *out) const;
    void print_floors(FILE *out) const;
    void print_strips(FILE *out) const;

    std::vector<std::string> columns_;
    std::string chosen_;
    std::map<std::string, double> median_;
    std::map<std::string, std::vector<double>> single_;
};

}  // namespace tamrix_bench

#endif
