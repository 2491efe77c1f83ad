// SPDX-License-Identifier: MIT
// Render benchmarks on the scenes hosts draw (scenes.cpp). Every tile scene
// is timed with the plain host loop (host_loop.cpp) and with each kernel in
// the same run, and the run ends with a table of medians and ratios against
// that loop (summary.cpp). The floors the kernels are measured against are
// here too: the square roots and divisions alone, memset for the
// background fill, the outline frames' line fills; and the scenes drawn in
// bands (bands.cpp), on one thread and on several.
//
//   tamrix_bench --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
//
// Set TAMRIX_BENCH_BASELINE to the path of another build of the shared
// library to time its tamrix_render_overlay on the same scenes as well,
// beside this build's shared library loaded the same way.
#include <benchmark/benchmark.h>
#if !defined(_WIN32)
#include <dlfcn.h>
#endif
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "bands.h"
#include "bench_scenes.h"
#include "host_loop.h"
#include "internal.h"
#include "summary.h"
#include "tamrix_test/kernels.h"

#if TAMRIX_HAVE_X86_KERNELS
#include <immintrin.h>
#endif

namespace {

using namespace tamrix;
using namespace tamrix_bench;

std::vector<uint8_t> canvas_for(const BenchScene &s) {
    return std::vector<uint8_t>(s.canvas_bytes(), 0);
}

void set_counters(benchmark::State &state, const BenchScene &s) {
    state.counters["tiles"] = double(s.tiles.size());
    state.counters["outlines"] = double(s.outlines.size());
    state.counters["per_pixel"] = benchmark::Counter(
        double(s.width) * s.height,
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Times draw(pixels) on a canvas of the scene's size.
template <class Draw>
void time_drawing(benchmark::State &state, const BenchScene &s, Draw draw) {
    std::vector<uint8_t> c = canvas_for(s);
    for (auto _ : state) {
        draw(c);
        benchmark::DoNotOptimize(c.data());
        benchmark::ClobberMemory();
    }
    set_counters(state, s);
}

// The scenes drawn over the canvas (no background fill, which has its own
// benchmark): outlines first, then tiles.
void BM_Library(benchmark::State &state, const BenchScene &s, KernelId kernel) {
    time_drawing(state, s,
                 [&](std::vector<uint8_t> &c) { render(s.args(c.data()), false, kernel); });
}

void BM_Plain(benchmark::State &state, const BenchScene &s) {
    time_drawing(state, s, [&](std::vector<uint8_t> &c) {
        host_render(s.tiles.data(), int32_t(s.tiles.size()), s.outlines.data(),
                    int32_t(s.outlines.size()), s.width, s.height, s.ambient, c.data());
    });
}

// ---------------------------------------------------- shared libraries

using RenderFn = bool (*)(const tamrix_tile *, int32_t, const tamrix_outline *, int32_t, int32_t,
                          int32_t, double, int32_t, uint8_t *, uint64_t);

RenderFn load_overlay(const char *path) {
    if (!path || !*path) return nullptr;
#if defined(_WIN32)
    return nullptr;  // not wired up for DLLs
#else
    void *lib = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    return lib ? reinterpret_cast<RenderFn>(dlsym(lib, "tamrix_render_overlay")) : nullptr;
#endif
}

// Another build of the library, for before and after, and this build's own
// shared library loaded the same way: the two then differ only in their
// code, not in how it is linked and placed.
RenderFn baseline_overlay() {
    static const RenderFn fn = load_overlay(getenv("TAMRIX_BENCH_BASELINE"));
    return fn;
}
RenderFn shared_overlay() {
#ifdef TAMRIX_BENCH_SHARED_LIBRARY
    static const RenderFn fn = load_overlay(TAMRIX_BENCH_SHARED_LIBRARY);
    return fn;
#else
    return nullptr;
#endif
}

// One call of a loaded library's tamrix_render_overlay on the scene.
void overlay(RenderFn fn, const BenchScene &s, std::vector<uint8_t> &c) {
    fn(s.tiles.data(), int32_t(s.tiles.size()), s.outlines.data(), int32_t(s.outlines.size()),
       s.width, s.height, s.ambient, 1, c.data(), c.size());
}

// How long one draw() takes, in seconds, for the benchmarks that time their
// calls one by one.
template <class Draw>
double seconds(Draw draw) {
    const auto start = std::chrono::steady_clock::now();
    draw();
    benchmark::ClobberMemory();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_Loaded(benchmark::State &state, const BenchScene &s, RenderFn fn) {
    time_drawing(state, s, [&](std::vector<uint8_t> &c) { overlay(fn, s, c); });
}

// Before and after, call by call: the baseline and this build's shared
// library in turn (which goes first alternates), each call timed on its
// own; the counter is the median of the baseline's time over this build's
// in each pair, steadier on a busy machine than the ratio of two medians.
void BM_SpeedUp(benchmark::State &state, const BenchScene &s) {
    const RenderFn before = baseline_overlay(), after = shared_overlay();
    std::vector<uint8_t> c = canvas_for(s);
    const auto call = [&](RenderFn fn) { return seconds([&] { overlay(fn, s, c); }); };
    std::vector<double> ratios;
    for (auto _ : state) {
        const bool first = ratios.size() % 2 == 0;
        const double t0 = call(first ? before : after), t1 = call(first ? after : before);
        ratios.push_back(first ? t0 / t1 : t1 / t0);
        state.SetIterationTime(t0 + t1);
    }
    std::sort(ratios.begin(), ratios.end());
    if (!ratios.empty()) state.counters["speed-up"] = ratios[ratios.size() / 2];
    set_counters(state, s);
}

// The plain loop, this build's shared library and the bands must draw the
// library's bytes, or the comparisons would not be fair: checked once per
// scene, outside the timing.
void check_same_bytes() {
    for (const BenchScene &s : scenes()) {
        std::vector<uint8_t> want = canvas_for(s), got = canvas_for(s);
        for (size_t i = 0; i < want.size(); ++i) want[i] = uint8_t(i * 7);
        const std::vector<uint8_t> start = want;
        render(s.args(want.data()), false, best_kernel());
        const auto expect = [&](const char *what) {
            if (got == want) return;
            fprintf(stderr, "%s: %s and the library disagree\n", s.name.c_str(), what);
            exit(1);
        };
        got = start;
        host_render(s.tiles.data(), int32_t(s.tiles.size()), s.outlines.data(),
                    int32_t(s.outlines.size()), s.width, s.height, s.ambient, got.data());
        expect("the plain loop");
        if (const RenderFn fn = shared_overlay()) {
            got = start;
            overlay(fn, s, got);
            expect("the shared library");
        }
        got = start;
        for (const Band &b : split_into_bands(s, STRIP_ROWS))
            tamrix_render_overlay_region(b.tiles.data(), int32_t(b.tiles.size()), b.outlines.data(),
                                         int32_t(b.outlines.size()), s.width, s.height, s.ambient,
                                         1, got.data(), got.size(), 0, b.first_row, s.width,
                                         b.rows);
        expect("bands with their own records");
    }
}

// ------------------------------------------------------------------ floors

#if TAMRIX_HAVE_X86_KERNELS
// What the dome's square roots and divisions cost with nothing else: one
// vsqrtpd and one vdivpd per four pixels, four independent chains.
__attribute__((target("avx2"))) void BM_SqrtDivFloor(benchmark::State &state) {
    if (!kernel_supported(KernelId(kernel_by_name("AVX2")))) {
        state.SkipWithError("no AVX2");
        return;
    }
    const BenchScene &s = scene("Dome4K");
    const int64_t vectors = int64_t(s.width) * s.height / 4;
    for (auto _ : state) {
        __m256d one = _mm256_set1_pd(1.0), step = _mm256_set1_pd(16.0);
        __m256d x0 = _mm256_set_pd(4, 3, 2, 1), x1 = _mm256_add_pd(x0, _mm256_set1_pd(4)),
                x2 = _mm256_add_pd(x1, _mm256_set1_pd(4)),
                x3 = _mm256_add_pd(x2, _mm256_set1_pd(4));
        __m256d a0 = _mm256_setzero_pd(), a1 = a0, a2 = a0, a3 = a0;
        for (int64_t i = 0; i < vectors; i += 4) {
            a0 = _mm256_add_pd(a0, _mm256_div_pd(one, _mm256_sqrt_pd(x0)));
            a1 = _mm256_add_pd(a1, _mm256_div_pd(one, _mm256_sqrt_pd(x1)));
            a2 = _mm256_add_pd(a2, _mm256_div_pd(one, _mm256_sqrt_pd(x2)));
            a3 = _mm256_add_pd(a3, _mm256_div_pd(one, _mm256_sqrt_pd(x3)));
            x0 = _mm256_add_pd(x0, step);
            x1 = _mm256_add_pd(x1, step);
            x2 = _mm256_add_pd(x2, step);
            x3 = _mm256_add_pd(x3, step);
        }
        __m256d sum = _mm256_add_pd(_mm256_add_pd(a0, a1), _mm256_add_pd(a2, a3));
        benchmark::DoNotOptimize(sum);
    }
    set_counters(state, s);
}

// The same with AVX-512: one vsqrtpd and one vdivpd per eight pixels.
// (GCC 12's 512-bit intrinsics warn of their own undefined merge operand.)
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
__attribute__((target("avx512f"))) void BM_SqrtDivFloor512(benchmark::State &state) {
    if (!kernel_supported(KernelId(kernel_by_name("AVX512")))) {
        state.SkipWithError("no AVX-512");
        return;
    }
    const BenchScene &s = scene("Dome4K");
    const int64_t vectors = int64_t(s.width) * s.height / 8;
    for (auto _ : state) {
        const __m512d one = _mm512_set1_pd(1.0), step = _mm512_set1_pd(32.0);
        __m512d x0 = _mm512_setr_pd(1, 2, 3, 4, 5, 6, 7, 8),
                x1 = _mm512_add_pd(x0, _mm512_set1_pd(8)),
                x2 = _mm512_add_pd(x1, _mm512_set1_pd(8)),
                x3 = _mm512_add_pd(x2, _mm512_set1_pd(8));
        __m512d a0 = _mm512_setzero_pd(), a1 = a0, a2 = a0, a3 = a0;
        for (int64_t i = 0; i < vectors; i += 4) {
            a0 = _mm512_add_pd(a0, _mm512_div_pd(one, _mm512_sqrt_pd(x0)));
            a1 = _mm512_add_pd(a1, _mm512_div_pd(one, _mm512_sqrt_pd(x1)));
            a2 = _mm512_add_pd(a2, _mm512_div_pd(one, _mm512_sqrt_pd(x2)));
            a3 = _mm512_add_pd(a3, _mm512_div_pd(one, _mm512_sqrt_pd(x3)));
            x0 = _mm512_add_pd(x0, step);
            x1 = _mm512_add_pd(x1, step);
            x2 = _mm512_add_pd(x2, step);
            x3 = _mm512_add_pd(x3, step);
        }
        __m512d sum = _mm512_add_pd(_mm512_add_pd(a0, a1), _mm512_add_pd(a2, a3));
        benchmark::DoNotOptimize(sum);
    }
    set_counters(state, s);
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#endif

// The outline scene's frames as whole pixels, worked out beforehand, and a
// single 4-byte store into every cache line each frame covers: the line
// fills the frames cause (a store to a line not in the cache first fetches
// it), and nothing else. Not the frames' bytes, only their memory traffic.
struct Frame {
    int64_t l, t, r, b;
    bool two;
};

void BM_FrameLines(benchmark::State &state) {
    const BenchScene &s = scene("Outlines");
    std::vector<Frame> frames;
    for (const tamrix_outline &o : s.outlines) {
        const Span cols = outline_span(o.x0, o.x1, s.width),
                   rows = outline_span(o.y0, o.y1, s.height);
        if (cols.last <= cols.first || rows.last <= rows.first) continue;
        frames.push_back(
            {cols.first, rows.first, cols.last, rows.last,
             o.level < 2 && cols.last - cols.first >= 3 && rows.last - rows.first >= 3});
    }
    std::vector<uint32_t> c(size_t(s.width) * size_t(s.height));
    constexpr int64_t LINE = 16;  // pixels per 64-byte line
    for (auto _ : state) {
        uint32_t *const base = c.data();
        for (const Frame &f : frames) {
            const int64_t run_rows = f.two ? 2 : 1;
            for (int64_t k = 0; k < run_rows; ++k)
                for (int64_t x = f.l & ~(LINE - 1); x <= f.r; x += LINE) {
                    base[(f.t + k) * s.width + x] = 1;
                    base[(f.b - k) * s.width + x] = 1;
                }
            const bool same_line = (f.l & ~(LINE - 1)) == (f.r & ~(LINE - 1));
            for (int64_t y = f.t + run_rows; y <= f.b - run_rows; ++y) {
                base[y * s.width + f.l] = 1;
                if (!same_line) base[y * s.width + f.r] = 1;
            }
        }
        benchmark::DoNotOptimize(c.data());
        benchmark::ClobberMemory();
    }
    set_counters(state, s);
}

constexpr int FILL_WIDTH = 3840, FILL_HEIGHT = 2160;
constexpr double FILL_AMBIENT = 0.2;  // unused by an empty scene, but a valid call

void set_fill_counters(benchmark::State &state) {
    state.counters["per_pixel"] = benchmark::Counter(
        double(FILL_WIDTH) * FILL_HEIGHT,
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(FILL_WIDTH) * FILL_HEIGHT * 4);
}

// The empty full-scene render: nothing but the background fill.
void BM_Fill(benchmark::State &state) {
    std::vector<uint8_t> bytes(size_t(FILL_WIDTH) * FILL_HEIGHT * 4, 1);
    for (auto _ : state) {
        tamrix_render_scene(nullptr, 0, nullptr, 0, FILL_WIDTH, FILL_HEIGHT, FILL_AMBIENT, 0,
                            bytes.data(), bytes.size());
        benchmark::DoNotOptimize(bytes.data());
        benchmark::ClobberMemory();
    }
    set_fill_counters(state);
}

void BM_Memset(benchmark::State &state) {
    std::vector<uint8_t> bytes(size_t(FILL_WIDTH) * FILL_HEIGHT * 4, 1);
    for (auto _ : state) {
        memset(bytes.data(), 0x2E, bytes.size());
        benchmark::DoNotOptimize(bytes.data());
        benchmark::ClobberMemory();
    }
    set_fill_counters(state);
}

// ------------------------------------------------------------------ bands

// The scene over the canvas in bands of STRIP_ROWS rows on this one
// thread, each band's region call given every record or only the records
// that can touch it (its own, sorted out once per picture, beforehand),
// against one call: the three in turn, each timed on its own. The counters
// are the medians of each banded render's time over the one call's, less
// one: what the bands add.

void BM_Strips(benchmark::State &state, const BenchScene &s) {
    std::vector<uint8_t> c = canvas_for(s);
    const std::vector<Band> bands = split_into_bands(s, STRIP_ROWS);
    const auto one_call = [&] {
        tamrix_render_overlay(s.tiles.data(), int32_t(s.tiles.size()), s.outlines.data(),
                              int32_t(s.outlines.size()), s.width, s.height, s.ambient, 1, c.data(),
                              c.size());
    };
    const auto in_bands = [&](bool own) {
        for (const Band &b : bands) {
            const std::vector<tamrix_tile> &tiles = own ? b.tiles : s.tiles;
            const std::vector<tamrix_outline> &outlines = own ? b.outlines : s.outlines;
            tamrix_render_overlay_region(tiles.data(), int32_t(tiles.size()), outlines.data(),
                                         int32_t(outlines.size()), s.width, s.height, s.ambient, 1,
                                         c.data(), c.size(), 0, b.first_row, s.width, b.rows);
        }
    };
    std::vector<double> all, own;
    for (auto _ : state) {
        double t[3];
        for (int k = 0; k < 3; ++k) {
            const int which = int((all.size() + size_t(k)) % 3);
            t[which] = which == 0   ? seconds(one_call)
                       : which == 1 ? seconds([&] { in_bands(false); })
                                    : seconds([&] { in_bands(true); });
        }
        all.push_back(t[1] / t[0] - 1);
        own.push_back(t[2] / t[0] - 1);
        state.SetIterationTime(t[0] + t[1] + t[2]);
    }
    for (auto *v : {&all, &own}) std::sort(v->begin(), v->end());
    if (!all.empty()) {
        state.counters["all"] = all[all.size() / 2];
        state.counters["own"] = own[own.size() / 2];
    }
    set_counters(state, s);
}

// What sorting the records out into bands costs, once per picture.
void BM_SplitIntoBands(benchmark::State &state, const BenchScene &s) {
    for (auto _ : state) benchmark::DoNotOptimize(split_into_bands(s, STRIP_ROWS));
    set_counters(state, s);
}

// A host's frame spread over threads: as many horizontal bands as threads,
// each drawn by the region call with every record.
void BM_Bands(benchmark::State &state, const BenchScene &s) {
    const int threads = int(state.range(0));
    std::vector<uint8_t> c = canvas_for(s);
    BandPool pool(threads);
    for (auto _ : state) {
        pool.run([&](int band) {
            const int32_t y0 = int32_t(int64_t(s.height) * band / threads);
            const int32_t y1 = int32_t(int64_t(s.height) * (band + 1) / threads);
            tamrix_render_scene_region(s.tiles.data(), int32_t(s.tiles.size()), s.outlines.data(),
                                       int32_t(s.outlines.size()), s.width, s.height, s.ambient, 1,
                                       c.data(), c.size(), 0, y0, s.width, y1 - y0);
        });
        benchmark::DoNotOptimize(c.data());
        benchmark::ClobberMemory();
    }
    set_counters(state, s);
    state.counters["threads"] = threads;
}

// ------------------------------------------------------------ registration

template <class F>
void add(const std::string &name, F f) {
    benchmark::RegisterBenchmark(name.c_str(), f)->Unit(benchmark::kMillisecond);
}

void register_all() {
    for (const BenchScene &s : scenes()) {
        const BenchScene *sp = &s;
        add(s.name + "/plain", [sp](benchmark::State &st) { BM_Plain(st, *sp); });
        // Outlines use no kernel: the library's own choice stands for all.
        const bool tiles = !s.tiles.empty();
        const std::vector<KernelId> kernels =
            tiles ? tamrix_test::supported_kernels() : std::vector<KernelId>{best_kernel()};
        for (const KernelId k : kernels)
            add(s.name + "/" + (tiles ? kernel_name(k) : "library"),
                [sp, k](benchmark::State &st) { BM_Library(st, *sp, k); });
        for (const auto &[column, fn] :
             {std::pair{"shared", shared_overlay()}, std::pair{"baseline", baseline_overlay()}})
            if (fn)
                add(s.name + "/" + column,
                    [sp, fn = fn](benchmark::State &st) { BM_Loaded(st, *sp, fn); });
    }
    if (shared_overlay() && baseline_overlay())
        for (const BenchScene &s : scenes()) {
            const BenchScene *sp = &s;
            benchmark::RegisterBenchmark((s.name + "/speed-up").c_str(),
                                         [sp](benchmark::State &st) { BM_SpeedUp(st, *sp); })
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        }
    if (getenv("TAMRIX_BENCH_BASELINE") && !baseline_overlay())
        fprintf(stderr, "TAMRIX_BENCH_BASELINE: cannot load tamrix_render_overlay from %s\n",
                getenv("TAMRIX_BENCH_BASELINE"));
#if TAMRIX_HAVE_X86_KERNELS
    add("Dome4K/sqrt+div", BM_SqrtDivFloor);
    add("Dome4K/sqrt+div512", BM_SqrtDivFloor512);
#endif
    add("Outlines/stores", BM_FrameLines);
    add("Fill/library", BM_Fill);
    add("Fill/memset", BM_Memset);

    for (const char *name : STRIP_SCENES) {
        const BenchScene *s = &scene(name);
        benchmark::RegisterBenchmark(("Strips/" + s->name).c_str(),
                                     [s](benchmark::State &st) { BM_Strips(st, *s); })
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        add("Strips/" + s->name + "/split",
            [s](benchmark::State &st) { BM_SplitIntoBands(st, *s); });
    }

    const int most = int(std::thread::hardware_concurrency());
    std::vector<int64_t> counts;
    for (int n = 1; n < most; n *= 2) counts.push_back(n);
    counts.push_back(most > 0 ? most : 1);
    for (const char *name : {"Dome4K", "Nested"}) {
        const BenchScene *s = &scene(name);
        auto *b = benchmark::RegisterBenchmark(("Bands/" + s->name).c_str(),
                                               [s](benchmark::State &st) { BM_Bands(st, *s); });
        for (int64_t n : counts) b->Arg(n);
        b->ArgName("threads")->UseRealTime()->Unit(benchmark::kMillisecond);
    }
}

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    check_same_bytes();
    register_all();
    std::vector<std::string> columns;
    for (const KernelId k : tamrix_test::supported_kernels()) columns.push_back(kernel_name(k));
    if (shared_overlay()) columns.push_back("shared");
    if (baseline_overlay()) columns.push_back("baseline");
    SummaryReporter reporter(columns, kernel_name(best_kernel()));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
