// SPDX-License-Identifier: MIT
// What --compare costs beside drawing: a saved scan of 1,000,000 entries
// read and drawn into a 1920x1080 PNG, against the same with a second scan
// of the tree from before (a tenth of the files grown, a fiftieth gone)
// read too, matched with it and the files coloured by their change. Both
// run in one process, alternating; the counter "entries" is the new tree's.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "canvas.h"
#include "compare.h"
#include "png_io.h"
#include "saved_scan.h"
#include "scene.h"
#include "tamrix_renderer.h"
#include "tree.h"

namespace {

// A tree of some 1,000,000 entries, four levels of directories; with
// `changed`, the same tree later.
treemap::Tree synthetic_tree(bool changed) {
    std::mt19937_64 shape(7), change(11);
    std::lognormal_distribution<double> size(8.5, 2.2);
    const char *ext[] = {"c", "h", "txt", "png", "gz", ""};
    treemap::Tree t;
    t.set_root("/r", true);
    std::vector<std::pair<uint32_t, int>> todo{{0, 0}};
    for (size_t k = 0; k < todo.size() && t.size() < 1000000; ++k) {
        const auto [dir, depth] = todo[k];
        const int files = 10 + int(shape() % 51);
        const int dirs = depth < 4 ? 5 + int(shape() % 26) : 0;
        for (int i = 0; i < files; ++i) {
            uint64_t bytes = uint64_t(size(shape)) + 1;
            const std::string e = ext[shape() % std::size(ext)];
            if (changed && change() % 10 == 0) bytes *= 2;
            if (changed && change() % 50 == 0) continue;
            t.add_child(dir, "f" + std::to_string(i) + "." + e, false, (bytes + 4095) / 4096 * 4096,
                        bytes);
        }
        for (int i = 0; i < dirs; ++i)
            todo.emplace_back(t.add_child(dir, "d" + std::to_string(i), true), depth + 1);
    }
    t.sum_sizes();
    return t;
}

// A saved scan of `tree` in a file of its own, removed at exit.
std::string saved(const treemap::Tree &tree) {
    char name[] = "/tmp/tamrix-bench-compare-XXXXXX";
    const int fd = mkstemp(name);
    treemap::write_saved_scan(tree, "/r", "bench", [&](const char *d, size_t n) {
        return write(fd, d, n) == ssize_t(n);
    });
    close(fd);
    static std::vector<std::string> files;
    if (files.empty())
        atexit([] {
            for (const std::string &f : files) unlink(f.c_str());
        });
    files.push_back(name);
    return name;
}

const std::string &new_scan() {
    static const std::string f = saved(synthetic_tree(true));
    return f;
}
const std::string &old_scan() {
    static const std::string f = saved(synthetic_tree(false));
    return f;
}

treemap::Tree read(const std::string &file) {
    treemap::Tree tree;
    treemap::ScanStats stats;
    std::string error;
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (!treemap::read_saved_scan(fd, file, false, tree, stats, error)) abort();
    close(fd);
    return tree;
}

// What the tool does with the new scan, and with --compare the old one too.
size_t run(bool compare) {
    const treemap::Tree now = read(new_scan());
    treemap::Tree before;
    treemap::Comparison cmp;
    treemap::LayoutOptions opt;
    opt.width = 1920, opt.height = 1080;
    if (compare) {
        before = read(old_scan());
        cmp = treemap::compare_trees(now, before);
        opt.tile_color = [&](uint32_t i) {
            const uint32_t o = cmp.old_of[i];
            return treemap::change_color(treemap::change_of(
                o == treemap::NO_NODE ? 0 : before[o].size, now[i].size, o == treemap::NO_NODE));
        };
    }
    const std::vector<uint64_t> w = treemap::layout_weights(now, false);
    const treemap::Scene s = treemap::build_scene(now, treemap::Palette(now, w), w, opt);
    treemap::Canvas c;
    c.allocate(opt.width, opt.height);
    tamrix_render_scene(s.tiles.data(), int32_t(s.tiles.size()), s.outlines.data(),
                        int32_t(s.outlines.size()), c.width, c.height, 0.2, 1, c.pixels.get(),
                        c.bytes());
    std::vector<uint8_t> png;
    std::string error;
    treemap::encode_png(c, treemap::Compression::standard, 1, png, error);
    return now.size();
}

void BM_Draw(benchmark::State &state) {
    size_t entries = 0;
    for (auto _ : state) entries = run(state.range(0) != 0);
    state.counters["entries"] = double(entries);
}
BENCHMARK(BM_Draw)
    ->ArgName("compare")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
