// SPDX-License-Identifier: MIT
// What a key press costs the terminal browser (-i) on a tree of 1,000,000
// files: opening a directory (its entries sorted, its picture laid out and
// drawn at a terminal's size, the cells sent), and moving the selection
// (the cells whose outline moved sent again). Both for the root of a tree
// of five levels and for a single directory holding all the files, the
// widest a directory gets. The picture of a 120x40 terminal, beside the
// list, is 47 by 74 pixels; of a 250x70 one, 99 by 134.
#include <benchmark/benchmark.h>
#include <stdio.h>

#include <random>
#include <string>
#include <vector>

#include "palette.h"
#include "scene.h"
#include "tree.h"
#include "tui_picture.h"

namespace {

using namespace treemap;

constexpr uint32_t FILES = 1000000;

// A name that sorts as its number does, as a scan lists names.
std::string numbered(char prefix, int i) {
    char name[16];
    snprintf(name, sizeof name, "%c%07d", prefix, i);
    return name;
}

// Some 1,000,000 files under directories five levels deep, or all in one;
// each directory's entries in name order, as a scan lists them.
Tree synthetic_tree(bool flat) {
    std::mt19937_64 shape(7);
    std::lognormal_distribution<double> size(8.5, 2.2);
    const char *ext[] = {"c", "h", "txt", "png", "gz", "jpg", "so", ""};
    Tree t;
    t.set_root("/r", true);
    uint32_t files = 0;
    std::vector<std::pair<uint32_t, int>> todo{{0, 0}};
    for (size_t k = 0; k < todo.size() && files < FILES; ++k) {
        const auto [dir, depth] = todo[k];
        const int n = flat ? int(FILES) : 10 + int(shape() % 51);
        const int dirs = !flat && depth < 5 ? 3 + int(shape() % 8) : 0;
        for (int i = 0; i < n && files < FILES; ++i, ++files) {
            const uint64_t bytes = uint64_t(size(shape)) + 1;
            t.add_child(dir, numbered('f', i) + "." + ext[shape() % std::size(ext)], false,
                        (bytes + 4095) / 4096 * 4096, bytes);
        }
        for (int i = 0; i < dirs; ++i)
            todo.emplace_back(t.add_child(dir, numbered('g', i), true), depth + 1);
    }
    t.sum_sizes();
    return t;
}

struct Fixture {
    Tree tree;
    std::vector<uint32_t> files;
    Palette palette;
    explicit Fixture(bool flat)
        : tree(synthetic_tree(flat)),
          files(file_counts(tree)),
          palette(tree, layout_weights(tree, false)) {}
};

const Fixture &fixture(bool flat) {
    static const Fixture deep(false), wide(true);
    return flat ? wide : deep;
}

// Opening a directory: its entries sorted by size, its picture drawn, and
// every cell sent.
void BM_OpenDirectory(benchmark::State &state) {
    const Fixture &f = fixture(state.range(0) != 0);
    const int columns = int(state.range(1)), rows = int(state.range(2));
    Picture picture;
    std::vector<uint64_t> shown;
    size_t bytes = 0;
    for (auto _ : state) {
        const std::vector<uint32_t> entries = sorted_entries(f.tree, f.files, 0, ListOrder{});
        draw_directory(f.tree, f.palette, f.files, 0, columns, rows * 2, PictureOptions{}, picture);
        shown.clear();
        const std::string cells =
            picture_cells(picture, 2, 0, CellColors::direct, picture.place_of(entries[0]), shown);
        bytes = cells.size();
        benchmark::DoNotOptimize(cells.data());
    }
    state.counters["entries"] = double(f.tree[0].child_count);
    state.counters["bytes_sent"] = double(bytes);
}

// Moving the selection: the cells of the old and new outline sent again.
void BM_MoveSelection(benchmark::State &state) {
    const Fixture &f = fixture(state.range(0) != 0);
    const int columns = int(state.range(1)), rows = int(state.range(2));
    const std::vector<uint32_t> entries = sorted_entries(f.tree, f.files, 0, ListOrder{});
    Picture picture;
    draw_directory(f.tree, f.palette, f.files, 0, columns, rows * 2, PictureOptions{}, picture);
    std::vector<uint64_t> shown;
    picture_cells(picture, 2, 0, CellColors::direct, picture.place_of(entries[0]), shown);
    size_t k = 0;
    for (auto _ : state) {
        k = (k + 1) % 8;
        const std::string cells =
            picture_cells(picture, 2, 0, CellColors::direct, picture.place_of(entries[k]), shown);
        benchmark::DoNotOptimize(cells.data());
    }
}

// The two parts of opening a directory apart: sorting its entries, and
// drawing its picture.
void BM_SortEntries(benchmark::State &state) {
    const Fixture &f = fixture(state.range(0) != 0);
    ListOrder order;
    order.by = SortBy(state.range(1));
    for (auto _ : state) {
        const std::vector<uint32_t> entries = sorted_entries(f.tree, f.files, 0, order);
        benchmark::DoNotOptimize(entries.data());
    }
}

void BM_DrawDirectory(benchmark::State &state) {
    const Fixture &f = fixture(state.range(0) != 0);
    Picture picture;
    for (auto _ : state) {
        draw_directory(f.tree, f.palette, f.files, 0, 99, 134, PictureOptions{}, picture);
        benchmark::DoNotOptimize(picture.pixels.data());
    }
}

BENCHMARK(BM_SortEntries)
    ->ArgNames({"flat", "by"})
    ->ArgsProduct({{0, 1}, {0, 1, 2, 3}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawDirectory)->ArgName("flat")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void sizes(benchmark::internal::Benchmark *b) {
    b->ArgNames({"flat", "cols", "rows"});
    for (int flat : {0, 1}) {
        b->Args({flat, 47, 37});
        b->Args({flat, 99, 67});
    }
    b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_OpenDirectory)->Apply(sizes);
BENCHMARK(BM_MoveSelection)->Apply(sizes);

}  // namespace

BENCHMARK_MAIN();
