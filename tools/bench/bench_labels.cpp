// SPDX-License-Identifier: MIT
// What names cost a picture: a tree shaped like /usr (some 120,000 files in
// nested directories) laid out, drawn on one thread and, in the second
// case, named, at 1920x1080; and the names alone (placing, choosing the
// ink, drawing), with their glyphs cached as the tool caches them.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "canvas.h"
#include "labels.h"
#include "scene.h"
#include "tamrix_renderer.h"
#include "tree.h"

namespace {

treemap::Tree usr_like_tree() {
    std::mt19937_64 rng(20270103);
    std::lognormal_distribution<double> size(8.0, 2.4);
    const char *ext[] = {"so", "h", "py", "pyc", "gz",  "mo",   "png", "svg", "txt", "html",
                         "",   "",  "pm", "js",  "xml", "json", "ttf", "c",   "a",   "md"};
    treemap::Tree t;
    t.set_root("usr", true);
    std::vector<std::pair<uint32_t, int>> todo{{0, 0}};
    uint64_t files = 0;
    for (size_t k = 0; k < todo.size() && files < 120000; ++k) {
        const auto [dir, depth] = todo[k];
        const int nfiles = int(rng() % (depth == 0 ? 4 : 50));
        const int ndirs = depth < 7 ? int(rng() % (depth < 2 ? 20 : 6)) : 0;
        for (int i = 0; i < nfiles; ++i, ++files) {
            const std::string e = ext[rng() % std::size(ext)];
            // The 1 added after truncation keeps every file above zero bytes, so each has weight
            // in the layout.
            t.add_child(dir, "file-" + std::to_string(i) + (e.empty() ? "" : "." + e), false,
                        uint64_t(size(rng)) + 1);
        }
        for (int i = 0; i < ndirs; ++i)
            todo.emplace_back(t.add_child(dir, "directory-" + std::to_string(i), true), depth + 1);
    }
    t.sum_sizes();
    return t;
}

// Built on the first call and shared, so both cases draw one tree and its making is never timed.
const treemap::Tree &tree() {
    static const treemap::Tree t = usr_like_tree();
    return t;
}

void BM_Picture(benchmark::State &state) {
    const bool named = state.range(0) != 0;
    const treemap::Tree &t = tree();
    const std::vector<uint64_t> w = treemap::layout_weights(t, false);
    const treemap::Palette palette(t, w);
    treemap::Canvas canvas;
    canvas.allocate(1920, 1080);
    treemap::Labeller labeller;
    std::string error;
    // Fonts are prepared before the timed loop. SkipWithError does not leave the function, hence
    // the return.
    if (named && !labeller.prepare(treemap::label_font_size(1920, 1080), error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    size_t count = 0;
    for (auto _ : state) {
        treemap::LayoutOptions opt;
        // The size stays at the default, which must match the canvas's 1920x1080.
        opt.header_height = named ? labeller.band() : 0;
        std::vector<treemap::LabelBox> boxes;
        const treemap::Scene s =
            treemap::build_scene(t, palette, w, opt, nullptr, named ? &boxes : nullptr);
        tamrix_render_scene(s.tiles.data(), int32_t(s.tiles.size()), s.outlines.data(),
                            int32_t(s.outlines.size()), canvas.width, canvas.height, 0.2, 1,
                            canvas.pixels.get(), canvas.bytes());
        // Names go over the finished tiles, so this has to follow the render.
        if (named) {
            std::vector<treemap::Label> labels =
                labeller.place(t, boxes, true, treemap::SizeUnits::binary);
            labeller.draw(canvas, labels);
            count = labels.size();
        }
        benchmark::DoNotOptimize(canvas.pixels.get());
    }
    // Labels placed in the last iteration; 0 when unnamed.
    state.counters["labels"] = double(count);
}
BENCHMARK(BM_Picture)->ArgName("named")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
