// SPDX-License-Identifier: MIT
// Render benchmarks on the scenes hosts draw. Every tile scene is timed with
// the plain host loop (host_loop.cpp) and with each kernel in the same run,
// and the run ends with a table of medians and ratios against that loop.
// The floors the kernels are measured against are here too: the square
// roots and divisions alone, memset for the background fill.
//
//   tamrix_bench --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
//
// Set TAMRIX_BENCH_BASELINE to the path of another build of the shared
// library to time its tamrix_render_overlay on the same scenes as well.
#include <benchmark/benchmark.h>
#if !defined(_WIN32)
#include <dlfcn.h>
#endif
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "host_loop.h"
#include "internal.h"
#include "tamrix_test/kernels.h"
#include "tamrix_test/records.h"
#include "tamrix_test/scenes.h"

#if TAMRIX_HAVE_X86_KERNELS
#include <immintrin.h>
#endif

namespace {

using namespace tamrix;
using tamrix_test::Area;
using tamrix_test::Cushion;
using tamrix_test::cushion_tile;
using tamrix_test::outline;
using tamrix_test::squarify;

// ------------------------------------------------------------------ scenes

// A scene as timed: the records, its name in the results and the ratio to
// the plain loop aimed at (0: none). The random draws are the standard
// library's Mersenne Twister, as when the figures in docs/speed.md were
// measured, so the scenes stay the ones those figures describe.
struct BenchScene : tamrix_test::Scene {
    std::string name, title;
    double target = 0;
};

BenchScene named(tamrix_test::Scene s, std::string name, std::string title, double target) {
    BenchScene b;
    static_cast<tamrix_test::Scene &>(b) = std::move(s);
    b.name = std::move(name);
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
    return named(std::move(s), "Dome4K", "one dome tile 3840x2160", 9.5);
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
    return named(std::move(s), "Nested", "nested treemap 1920x1080", 7);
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
    return named(std::move(s), "Squarified" + std::to_string(height),
                 "squarified treemap " + std::to_string(width) + "x" + std::to_string(height),
                 height == 1080 ? 7 : 0);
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
    return named(std::move(s), in_order ? "Tiles3x3Ordered" : "Tiles3x3",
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
    return named(std::move(s), "Outlines", "100k outlines of 1-60 px", 1.7);
}

const std::vector<BenchScene> &scenes() {
    static const std::vector<BenchScene> all = {dome_scene(),
                                                slice_and_dice_scene(),
                                                squarified_scene(1920, 1080),
                                                squarified_scene(3840, 2160),
                                                small_tiles_scene(false),
                                                small_tiles_scene(true),
                                                outlines_scene()};
    return all;
}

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

// The scenes drawn over the canvas (no background fill, which has its own
// benchmark): outlines first, then tiles.
void BM_Library(benchmark::State &state, const BenchScene &s, KernelId kernel) {
    std::vector<uint8_t> c = canvas_for(s);
    const RenderArgs a = s.args(c.data());
    for (auto _ : state) {
        render(a, false, kernel);
        benchmark::DoNotOptimize(c.data());
        benchmark::ClobberMemory();
    }
    set_counters(state, s);
}

void BM_Plain(benchmark::State &state, const BenchScene &s) {
    std::vector<uint8_t> c = canvas_for(s);
    for (auto _ : state) {
        host_render(s.tiles.data(), int32_t(s.tiles.size()), s.outlines.data(),
                    int32_t(s.outlines.size()), s.width, s.height, s.ambient, c.data());
        benchmark::DoNotOptimize(c.data());
        benchmark::ClobberMemory();
    }
    set_counters(state, s);
}

using RenderFn = bool (*)(const tamrix_tile *, int32_t, const tamrix_outline *, int32_t, int32_t,
                          int32_t, double, int32_t, uint8_t *, uint64_t);

RenderFn baseline_overlay() {
    static RenderFn fn = [] {
        const char *path = getenv("TAMRIX_BENCH_BASELINE");
        if (!path || !*path) return RenderFn(nullptr);
#if defined(_WIN32)
        return RenderFn(nullptr);  // not wired up for DLLs
#else
        void *lib = dlopen(path, RTLD_NOW | RTLD_LOCAL);
        return lib ? reinterpret_cast<RenderFn>(dlsym(lib, "tamrix_render_overlay")) : nullptr;
#endif
    }();
    return fn;
}

// The same scene through another build of the library, for before/after.
void BM_Baseline(benchmark::State &state, const BenchScene &s) {
    const RenderFn fn = baseline_overlay();
    if (!fn) {
        state.SkipWithError("TAMRIX_BENCH_BASELINE not set or not loadable");
        return;
    }
    std::vector<uint8_t> c = canvas_for(s);
    for (auto _ : state) {
        fn(s.tiles.data(), int32_t(s.tiles.size()), s.outlines.data(), int32_t(s.outlines.size()),
           s.width, s.height, s.ambient, 1, c.data(), c.size());
        benchmark::DoNotOptimize(c.data());
        benchmark::ClobberMemory();
    }
    set_counters(state, s);
}

// The plain loop must draw the library's bytes, or the comparison would not
// be fair: checked once per scene, outside the timing.
void check_plain_loop_matches() {
    for (const BenchScene &s : scenes()) {
        std::vector<uint8_t> plain = canvas_for(s), lib = canvas_for(s);
        for (size_t i = 0; i < plain.size(); ++i) plain[i] = lib[i] = uint8_t(i * 7);
        host_render(s.tiles.data(), int32_t(s.tiles.size()), s.outlines.data(),
                    int32_t(s.outlines.size()), s.width, s.height, s.ambient, plain.data());
        render(s.args(lib.data()), false, best_kernel());
        if (plain != lib) {
            fprintf(stderr, "%s: the plain loop and the library disagree\n", s.name.c_str());
            exit(1);
        }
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
    const BenchScene &s = scenes()[0];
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
    const BenchScene &s = scenes().back();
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

// A host's frame spread over threads: horizontal bands, each drawn by the
// region call. The workers live across iterations, as in a host, so thread
// start-up is not what is measured.
class BandPool {
   public:
    explicit BandPool(int threads) : threads_(threads) {
        for (int i = 1; i < threads; ++i) workers_.emplace_back([this, i] { work(i); });
    }
    ~BandPool() {
        {
            std::lock_guard<std::mutex> lock(m_);
            stop_ = true;
            ++generation_;
        }
        start_.notify_all();
        for (auto &w : workers_) w.join();
    }
    // Runs job(band) for every band, band 0 on the calling thread.
    void run(std::function<void(int)> job) {
        {
            std::lock_guard<std::mutex> lock(m_);
            job_ = std::move(job);
            pending_ = threads_ - 1;
            ++generation_;
        }
        start_.notify_all();
        job_(0);
        std::unique_lock<std::mutex> lock(m_);
        done_.wait(lock, [this] { return pending_ == 0; });
    }

   private:
    void work(int band) {
        uint64_t seen = 0;
        for (;;) {
            std::unique_lock<std::mutex> lock(m_);
            start_.wait(lock, [&] { return generation_ != seen; });
            seen = generation_;
            if (stop_) return;
            lock.unlock();
            job_(band);
            lock.lock();
            if (--pending_ == 0) done_.notify_one();
        }
    }
    const int threads_;
    std::vector<std::thread> workers_;
    std::mutex m_;
    std::condition_variable start_, done_;
    std::function<void(int)> job_;
    uint64_t generation_ = 0;
    int pending_ = 0;
    bool stop_ = false;
};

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

void register_all() {
    for (const BenchScene &s : scenes()) {
        const BenchScene *sp = &s;
        benchmark::RegisterBenchmark((s.name + "/plain").c_str(), [sp](benchmark::State &st) {
            BM_Plain(st, *sp);
        })->Unit(benchmark::kMillisecond);
        // Outlines use no kernel: the library's own choice stands for all.
        const bool tiles = !s.tiles.empty();
        const std::vector<KernelId> kernels =
            tiles ? tamrix_test::supported_kernels() : std::vector<KernelId>{best_kernel()};
        for (const KernelId k : kernels)
            benchmark::RegisterBenchmark(
                (s.name + "/" + (tiles ? kernel_name(k) : "library")).c_str(),
                [sp, k](benchmark::State &st) { BM_Library(st, *sp, k); })
                ->Unit(benchmark::kMillisecond);
        if (getenv("TAMRIX_BENCH_BASELINE"))
            benchmark::RegisterBenchmark((s.name + "/baseline").c_str(), [sp](
                                                                             benchmark::State &st) {
                BM_Baseline(st, *sp);
            })->Unit(benchmark::kMillisecond);
    }
#if TAMRIX_HAVE_X86_KERNELS
    benchmark::RegisterBenchmark("Dome4K/sqrt+div", BM_SqrtDivFloor)->Unit(benchmark::kMillisecond);
#endif
    benchmark::RegisterBenchmark("Outlines/stores", BM_FrameLines)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Fill/library", BM_Fill)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Fill/memset", BM_Memset)->Unit(benchmark::kMillisecond);

    const int most = int(std::thread::hardware_concurrency());
    std::vector<int64_t> counts;
    for (int n = 1; n < most; n *= 2) counts.push_back(n);
    counts.push_back(most > 0 ? most : 1);
    for (const BenchScene *s : {&scenes()[0], &scenes()[1]}) {
        auto *b = benchmark::RegisterBenchmark(("Bands/" + s->name).c_str(),
                                               [s](benchmark::State &st) { BM_Bands(st, *s); });
        for (int64_t n : counts) b->Arg(n);
        b->ArgName("threads")->UseRealTime()->Unit(benchmark::kMillisecond);
    }
}

// ------------------------------------------------------------ the summary

// The console output, and then one table: per scene the median time of the
// plain loop and of each kernel, and their ratios.
class SummaryReporter : public benchmark::ConsoleReporter {
   public:
    void ReportRuns(const std::vector<Run> &runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &r : runs) {
            if (r.error_occurred) continue;
            const std::string name = r.run_name.function_name;
            if (r.run_type == Run::RT_Aggregate) {
                if (r.aggregate_name == "median") median_[name] = r.GetAdjustedRealTime();
            } else {
                single_[name].push_back(r.GetAdjustedRealTime());
            }
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        FILE *out = stdout;
        fprintf(out, "\nMedians (ms) and ratios to the plain host loop:\n");
        fprintf(out, "%-34s %9s", "scene", "plain");
        std::vector<std::string> columns;
        for (const KernelId k : tamrix_test::supported_kernels()) columns.push_back(kernel_name(k));
        if (getenv("TAMRIX_BENCH_BASELINE")) columns.push_back("baseline");
        for (const std::string &c : columns) fprintf(out, " %9s %7s", c.c_str(), "ratio");
        fprintf(out, "  target\n");
        for (const BenchScene &s : scenes()) {
            const double plain = time(s.name + "/plain");
            if (plain <= 0) continue;
            fprintf(out, "%-34s %9.3f", s.title.c_str(), plain);
            for (const std::string &c : columns) {
                double t = time(s.name + "/" + c);
                if (t <= 0 && s.tiles.empty() && c == kernel_name(best_kernel()))
                    t = time(s.name + "/library");
                if (t > 0)
                    fprintf(out, " %9.3f %6.2fx", t, plain / t);
                else
                    fprintf(out, " %9s %7s", "-", "-");
            }
            if (s.target > 0)
                fprintf(out, "  >= %.1fx\n", s.target);
            else
                fprintf(out, "\n");
        }
        const double fill = time("Fill/library"), memset_time = time("Fill/memset");
        if (fill > 0 && memset_time > 0)
            fprintf(out, "%-34s %9.3f (memset %.3f, fill/memset %.2f; target <= 1.15)\n",
                    "background fill 3840x2160", fill, memset_time, fill / memset_time);
        const double stores = time("Outlines/stores"), outlines = time("Outlines/library");
        if (stores > 0 && outlines > 0)
            fprintf(out, "%-34s %9.3f (library %.2f times it)\n",
                    "outline frames' line fills alone", stores, outlines / stores);
        const double floor_time = time("Dome4K/sqrt+div");
        const double dome = time("Dome4K/" + std::string(kernel_name(best_kernel())));
        if (floor_time > 0 && dome > 0)
            fprintf(out, "%-34s %9.3f (dome %.2f times it)\n", "dome sqrt + div alone (AVX2)",
                    floor_time, dome / floor_time);
    }

   private:
    double time(const std::string &name) const {
        auto m = median_.find(name);
        if (m != median_.end()) return m->second;
        auto s = single_.find(name);
        if (s == single_.end() || s->second.empty()) return 0;
        std::vector<double> v = s->second;
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    }
    std::map<std::string, double> median_;
    std::map<std::string, std::vector<double>> single_;
};

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    check_plain_loop_matches();
    register_all();
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
