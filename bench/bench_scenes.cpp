// SPDX-License-Identifier: MIT
// The benchmark's scenes. The random draws are the standard library's
// Mersenne Twister, as when the figures in docs/speed.md were measured, so
// the scenes stay the ones those figures describe.
#include "bench_scenes.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <random>

#include "tamrix_test/scenes.h"

namespace tamrix_bench {

namespace {

using tamrix_test::Area;
using tamrix_test::Cushion;
using tamrix_test::cushion_tile;
using tamrix_test::outline;
using tamrix_test::squarify;

// The scene's name comes from the table at the end.
BenchScene titled(tamrix_test::Scene s, std::string title, double target) {
    BenchScene b;
    static_cast<tamrix_test::Scene &>(b) = std::move(s);
    b.title = std::move(title);
    b.target = target;
    return b;
}

// A cushion tile in three random colour bytes.
tamrix_tile coloured(double x0, double y0, double x1, double y1, const Cushion &c,
                     std::mt19937_64 &rng) {
    const uint8_t r = uint8_t(rng()), g = uint8_t(rng()), b = uint8_t(rng());
    return cushion_tile(x0, y0, x1, y1, c, r, g, b);
}

tamrix_test::Scene canvas(int32_t width, int32_t height) {
    tamrix_test::Scene s;
    s.width = width;
    s.height = height;
    return s;
}

BenchScene dome_scene() {
    tamrix_test::Scene s = canvas(3840, 2160);
    Cushion c;
    c.add_ridge(0, 0, s.width, s.height, 0.5);
    std::mt19937_64 rng(1);
    s.tiles.push_back(coloured(0, 0, s.width, s.height, c, rng));
    return titled(std::move(s), "one dome tile 3840x2160", 15);
}

// Slice-and-dice with random weights: each node is outlined, its children
// split it along alternating axes, leaves become tiles.
void nest(tamrix_test::Scene &s, std::mt19937_64 &rng, double x0, double y0, double x1, double y1,
          int level, Cushion c, double h) {
    c.add_ridge(x0, y0, x1, y1, h);
    s.outlines.push_back(outline(x0, y0, x1, y1, level));
    const double w = x1 - x0, ht = y1 - y0;
    if (level >= 7 || w * ht < 24.0 || w < 2 || ht < 2) {
        s.tiles.push_back(coloured(x0, y0, x1, y1, c, rng));
        return;
    }
    const int n = 2 + int(rng() % 5);
    std::vector<double> weight(static_cast<size_t>(n));
    double total = 0;
    for (double &v : weight) total += v = 1.0 + double(rng() % 1000) / 100.0;
    const bool across = w >= ht;
    double at = across ? x0 : y0;
    for (int i = 0; i < n; ++i) {
        const double step = (across ? w : ht) * weight[size_t(i)] / total;
        if (across)
            nest(s, rng, at, y0, at + step, y1, level + 1, c, h * 0.75);
        else
            nest(s, rng, x0, at, x1, at + step, level + 1, c, h * 0.75);
        at += step;
    }
}

BenchScene slice_and_dice_scene() {
    tamrix_test::Scene s = canvas(1920, 1080);
    std::mt19937_64 rng(2);
    nest(s, rng, 0, 0, s.width, s.height, 0, Cushion{}, 0.5);
    return titled(std::move(s), "nested treemap 1920x1080", 9);
}

// ------------------------------------------------ a disk-usage treemap

// A synthetic file tree: directories grown as a random recursive tree (each
// new one placed in a directory chosen uniformly among those made so far,
// which gives the depth of real trees, a few levels to a dozen or more), and
// files with log-normal sizes (median 16 KiB, a tail up to gigabytes)
// spread over the directories.
struct Node {
    double size = 0;
    std::vector<int> children;  // directories
    std::vector<double> files;
};

std::vector<Node> file_tree(int files, int directories, uint64_t seed) {
    std::mt19937_64 rng(seed);
    std::vector<Node> dirs(static_cast<size_t>(directories));
    for (int d = 1; d < directories; ++d) dirs[size_t(rng() % uint64_t(d))].children.push_back(d);
    std::lognormal_distribution<double> size(log(16384.0), 2.5);
    for (int f = 0; f < files; ++f)
        dirs[size_t(rng() % uint64_t(directories))].files.push_back(floor(size(rng)) + 1);
    // Sizes bottom-up: children always have higher numbers than parents.
    for (int d = directories - 1; d >= 0; --d) {
        Node &n = dirs[size_t(d)];
        for (double f : n.files) n.size += f;
        for (int c : n.children) n.size += dirs[size_t(c)].size;
    }
    return dirs;
}

// A disk-usage tool's picture: each directory framed (the top two levels
// twice as thick), its contents laid out inside, squarified, every level
// adding a cushion ridge; files below a pixel in either direction are left
// out, as are directories too small to frame.
void lay_out(tamrix_test::Scene &s, const std::vector<Node> &dirs, int d, double x0, double y0,
             double x1, double y1, int level, Cushion c, double h, std::mt19937_64 &rng) {
    c.add_ridge(x0, y0, x1, y1, h);
    s.outlines.push_back(outline(x0, y0, x1, y1, level));
    const Node &n = dirs[size_t(d)];
    std::vector<Area> items;  // id: the directory, -1 for a file
    for (double f : n.files) items.push_back({f, -1});
    for (int ch : n.children)
        if (dirs[size_t(ch)].size > 0) items.push_back({dirs[size_t(ch)].size, ch});
    squarify(items, x0, y0, x1, y1, [&](const Area &it, double a, double b, double e, double f) {
        if (e - a < 1 || f - b < 1) return;
        if (it.id < 0) {
            Cushion leaf = c;
            leaf.add_ridge(a, b, e, f, h * 0.75);
            s.tiles.push_back(coloured(a, b, e, f, leaf, rng));
        } else if (e - a >= 3 && f - b >= 3) {
            lay_out(s, dirs, it.id, a, b, e, f, level + 1, c, h * 0.75, rng);
        }
    });
}

BenchScene squarified_scene(int width, int height) {
    tamrix_test::Scene s = canvas(width, height);
    const std::vector<Node> dirs = file_tree(60000, 6000, 5);
    std::mt19937_64 rng(6);
    lay_out(s, dirs, 0, 0, 0, width, height, 0, Cushion{}, 0.5, rng);
    return titled(std::move(s),
                  "squarified treemap " + std::to_string(width) + "x" + std::to_string(height), 9);
}

// 100,000 tiles of 3 x 3 at random places, as generated or sorted into
// reading order.
BenchScene small_tiles_scene(bool in_order) {
    tamrix_test::Scene s = canvas(1000, 1000);
    std::mt19937_64 rng(3);
    for (int i = 0; i < 100000; ++i) {
        const double x = double(rng() % 997), y = double(rng() % 997);
        Cushion c;
        c.add_ridge(x, y, x + 3, y + 3, 0.5);
        s.tiles.push_back(coloured(x, y, x + 3, y + 3, c, rng));
    }
    if (in_order)
        std::stable_sort(s.tiles.begin(), s.tiles.end(),
                         [](const tamrix_tile &a, const tamrix_tile &b) {
                             return a.y0 != b.y0 ? a.y0 < b.y0 : a.x0 < b.x0;
                         });
    return titled(std::move(s),
                  in_order ? "100k tiles 3x3 in order" : "100k tiles 3x3 in random order", 6);
}

BenchScene outlines_scene() {
    tamrix_test::Scene s = canvas(1000, 1000);
    std::mt19937_64 rng(4);
    std::uniform_real_distribution<double> unit(0, 1);
    for (int i = 0; i < 100000; ++i) {
        const double w = 1 + double(rng() % 60), h = 1 + double(rng() % 60);
        const double x = unit(rng) * (s.width - w), y = unit(rng) * (s.height - h);
        s.outlines.push_back(outline(x, y, x + w, y + h, int(rng() % 6)));
    }
    return titled(std::move(s), "100k outlines of 1-60 px", 1.7);
}

BenchScene squarified_1080() {
    return squarified_scene(1920, 1080);
}
BenchScene squarified_2160() {
    return squarified_scene(3840, 2160);
}
BenchScene small_tiles_random() {
    return small_tiles_scene(false);
}
BenchScene small_tiles_ordered() {
    return small_tiles_scene(true);
}

// Every scene, by name, in the order of the closing table.
struct Builder {
    const char *name;
    BenchScene (*build)();
};
constexpr Builder BUILDERS[] = {
    {"Dome4K", dome_scene},
    {"Nested", slice_and_dice_scene},
    {"Squarified1080", squarified_1080},
    {"Squarified2160", squarified_2160},
    {"Tiles3x3", small_tiles_random},
    {"Tiles3x3Ordered", small_tiles_ordered},
    {"Outlines", outlines_scene},
};

}  // namespace

const std::vector<BenchScene> &scenes() {
    static const std::vector<BenchScene> all = [] {
        std::vector<BenchScene> v;
        for (const Builder &b : BUILDERS) {
            v.push_back(b.build());
            v.back().name = b.name;
        }
        return v;
    }();
    return all;
}

const BenchScene &scene(const std::string &name) {
    for (const BenchScene &s : scenes())
        if (s.name == name) return s;
    fprintf(stderr, "no benchmark scene %s\n", name.c_str());
    abort();
}

bool build_scene(const std::string &name, BenchScene &s) {
    for (const Builder &b : BUILDERS)
        if (name == b.name) {
            s = b.build();
            s.name = b.name;
            return true;
        }
    return false;
}

}  // namespace tamrix_bench
