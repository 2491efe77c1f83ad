// SPDX-License-Identifier: MIT
// Render benchmarks: the scenes a host draws, each tile scene once per row
// kernel so the vector kernels are compared with the scalar one in the same
// run, plus the floors they are measured against (the square roots and
// divisions alone, memset for the background fill).
//
// Set TAMRIX_BENCH_BASELINE to the path of another build of the shared
// library to time its tamrix_render_overlay on the same scenes as well.
#include <benchmark/benchmark.h>
#if !defined(_WIN32)
#include <dlfcn.h>
#endif
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "internal.h"

#if TAMRIX_HAVE_X86_KERNELS
#include <immintrin.h>
#endif

namespace {

using namespace tamrix;

// ------------------------------------------------------------------ scenes

struct Scene {
    int width = 0, height = 0;
    std::vector<tamrix_tile> tiles;
    std::vector<tamrix_outline> outlines;
};

// The usual cushion construction: every nesting level adds a parabolic
// ridge over the rectangle's extent in x and in y, of height h.
struct Cushion {
    double qx = 0, lx = 0, qy = 0, ly = 0;
    void add_ridge(double x0, double y0, double x1, double y1, double h) {
        lx += 4 * h * (x1 + x0) / (x1 - x0);
        qx -= 4 * h / (x1 - x0);
        ly += 4 * h * (y1 + y0) / (y1 - y0);
        qy -= 4 * h / (y1 - y0);
    }
};

tamrix_tile make_tile(double x0, double y0, double x1, double y1, const Cushion &c,
                      std::mt19937_64 &rng) {
    tamrix_tile t{};
    t.x0 = x0;
    t.y0 = y0;
    t.x1 = x1;
    t.y1 = y1;
    t.quad_x = c.qx;
    t.lin_x = c.lx;
    t.quad_y = c.qy;
    t.lin_y = c.ly;
    for (int k = 0; k < 3; ++k) t.color[k] = uint8_t(rng());
    return t;
}

Scene dome_scene() {
    Scene s;
    s.width = 3840;
    s.height = 2160;
    Cushion c;
    c.add_ridge(0, 0, s.width, s.height, 0.5);
    std::mt19937_64 rng(1);
    s.tiles.push_back(make_tile(0, 0, s.width, s.height, c, rng));
    return s;
}

// Slice-and-dice with random weights: each node is outlined, its children
// split it along alternating axes, leaves become tiles.
void nest(Scene &s, std::mt19937_64 &rng, double x0, double y0, double x1, double y1, int level,
          Cushion c, double h) {
    c.add_ridge(x0, y0, x1, y1, h);
    s.outlines.push_back(tamrix_outline{x0, y0, x1, y1, level, {}});
    const double w = x1 - x0, ht = y1 - y0;
    if (level >= 7 || w * ht < 24.0 || w < 2 || ht < 2) {
        s.tiles.push_back(make_tile(x0, y0, x1, y1, c, rng));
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

Scene treemap_scene() {
    Scene s;
    s.width = 1920;
    s.height = 1080;
    std::mt19937_64 rng(2);
    nest(s, rng, 0, 0, s.width, s.height, 0, Cushion{}, 0.5);
    return s;
}

Scene small_tiles_scene() {
    Scene s;
    s.width = s.height = 1000;
    std::mt19937_64 rng(3);
    for (int i = 0; i < 100000; ++i) {
        const double x = double(rng() % 997), y = double(rng() % 997);
        Cushion c;
        c.add_ridge(x, y, x + 3, y + 3, 0.5);
        s.tiles.push_back(make_tile(x, y, x + 3, y + 3, c, rng));
    }
    return s;
}

Scene outlines_scene() {
    Scene s;
    s.width = s.height = 1000;
    std::mt19937_64 rng(4);
    std::uniform_real_distribution<double> unit(0, 1);
    for (int i = 0; i < 100000; ++i) {
        // Sizes spread evenly over 2 to 1000 pixels on a log scale.
        const double w = 2 * pow(500.0, unit(rng)), h = 2 * pow(500.0, unit(rng));
        const double x = unit(rng) * (s.width - w), y = unit(rng) * (s.height - h);
        s.outlines.push_back(tamrix_outline{x, y, x + w, y + h, int(rng() % 6), {}});
    }
    return s;
}

const Scene &scene(int which) {
    static const Scene scenes[] = {dome_scene(), treemap_scene(), small_tiles_scene(),
                                   outlines_scene()};
    return scenes[which];
}

struct Canvas32 {
    std::vector<uint8_t> bytes;
    explicit Canvas32(const Scene &s) : bytes(size_t(s.width) * size_t(s.height) * 4, 0) {}
};

RenderArgs args_for(const Scene &s, uint8_t *pixels, bool outlines) {
    return RenderArgs{s.tiles.data(),
                      int32_t(s.tiles.size()),
                      s.outlines.data(),
                      int32_t(s.outlines.size()),
                      s.width,
                      s.height,
                      0.2,
                      outlines ? 1 : 0,
                      pixels,
                      uint64_t(s.width) * uint64_t(s.height) * 4};
}

void set_counters(benchmark::State &state, const Scene &s) {
    state.counters["tiles"] = double(s.tiles.size());
    state.counters["outlines"] = double(s.outlines.size());
    state.counters["per_pixel"] = benchmark::Counter(
        double(s.width) * s.height,
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The tile scenes drawn over the canvas (no background fill, which has its
// own benchmark), through each kernel this processor supports.
void BM_Scene(benchmark::State &state, int which, KernelId kernel) {
    if (!kernel_supported(kernel)) {
        state.SkipWithError("kernel not supported here");
        return;
    }
    const Scene &s = scene(which);
    Canvas32 c(s);
    const RenderArgs a = args_for(s, c.bytes.data(), true);
    for (auto _ : state) {
        render(a, false, kernel);
        benchmark::DoNotOptimize(c.bytes.data());
        benchmark::ClobberMemory();
    }
    set_counters(state, s);
    state.SetLabel(kernel_name(kernel));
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
void BM_SceneBaseline(benchmark::State &state, int which) {
    const RenderFn fn = baseline_overlay();
    if (!fn) {
        state.SkipWithError("TAMRIX_BENCH_BASELINE not set or not loadable");
        return;
    }
    const Scene &s = scene(which);
    Canvas32 c(s);
    for (auto _ : state) {
        fn(s.tiles.data(), int32_t(s.tiles.size()), s.outlines.data(), int32_t(s.outlines.size()),
           s.width, s.height, 0.2, 1, c.bytes.data(), c.bytes.size());
        benchmark::DoNotOptimize(c.bytes.data());
        benchmark::ClobberMemory();
    }
    set_counters(state, s);
    state.SetLabel("baseline build");
}

// The dome's rows straight through one kernel variant: compares how many
// independent vectors each loop step keeps in flight.
void BM_DomeRows(benchmark::State &state, KernelId kernel, int vectors) {
    RowKernel fn = vectors ? kernel_variant(kernel, vectors) : kernel_function(kernel);
    if (!kernel_supported(kernel) || !fn) {
        state.SkipWithError("kernel not supported here");
        return;
    }
    const Scene &s = scene(0);
    const tamrix_tile &tile = s.tiles[0];
    Canvas32 c(s);
    const TileShade t = tile_shade(tile, 0.2);
    const double two_qy = tile.quad_y + tile.quad_y;
    for (auto _ : state) {
        for (int y = 0; y < s.height; ++y) {
            const double gy = double(y) * two_qy + tile.lin_y;
            fn(&t, gy, gy * gy, 0, s.width, c.bytes.data() + size_t(y) * size_t(s.width) * 4);
        }
        benchmark::DoNotOptimize(c.bytes.data());
        benchmark::ClobberMemory();
    }
    set_counters(state, s);
    state.SetLabel(std::string(kernel_name(kernel)) + " x" + std::to_string(vectors));
}

#if TAMRIX_HAVE_X86_KERNELS
// What the dome's square roots and divisions cost with nothing else: one
// vsqrtpd and one vdivpd per four pixels, four independent chains.
__attribute__((target("avx2"))) void BM_SqrtDivFloor(benchmark::State &state) {
    if (!kernel_supported(KERNEL_AVX2)) {
        state.SkipWithError("no AVX2");
        return;
    }
    const Scene &s = scene(0);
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
    state.SetLabel("AVX2 sqrt + div only");
}
BENCHMARK(BM_SqrtDivFloor)->Unit(benchmark::kMillisecond);
#endif

void set_fill_counters(benchmark::State &state, int width, int height) {
    state.counters["per_pixel"] =
        benchmark::Counter(double(width) * height, benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(width) * height * 4);
}

// The empty full-scene render: nothing but the background fill.
void BM_Fill(benchmark::State &state) {
    const int width = 3840, height = 2160;
    std::vector<uint8_t> bytes(size_t(width) * height * 4, 1);
    for (auto _ : state) {
        tamrix_render_scene(nullptr, 0, nullptr, 0, width, height, 0.2, 0, bytes.data(),
                            bytes.size());
        benchmark::DoNotOptimize(bytes.data());
        benchmark::ClobberMemory();
    }
    set_fill_counters(state, width, height);
}
BENCHMARK(BM_Fill)->Unit(benchmark::kMillisecond);

void BM_Memset(benchmark::State &state) {
    const int width = 3840, height = 2160;
    std::vector<uint8_t> bytes(size_t(width) * height * 4, 1);
    for (auto _ : state) {
        memset(bytes.data(), 0x2E, bytes.size());
        benchmark::DoNotOptimize(bytes.data());
        benchmark::ClobberMemory();
    }
    set_fill_counters(state, width, height);
}
BENCHMARK(BM_Memset)->Unit(benchmark::kMillisecond);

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

void BM_Bands(benchmark::State &state, int which) {
    const int threads = int(state.range(0));
    const Scene &s = scene(which);
    Canvas32 c(s);
    BandPool pool(threads);
    for (auto _ : state) {
        pool.run([&](int band) {
            const int32_t y0 = int32_t(int64_t(s.height) * band / threads);
            const int32_t y1 = int32_t(int64_t(s.height) * (band + 1) / threads);
            tamrix_render_scene_region(s.tiles.data(), int32_t(s.tiles.size()), s.outlines.data(),
                                       int32_t(s.outlines.size()), s.width, s.height, 0.2, 1,
                                       c.bytes.data(), c.bytes.size(), 0, y0, s.width, y1 - y0);
        });
        benchmark::DoNotOptimize(c.bytes.data());
        benchmark::ClobberMemory();
    }
    set_counters(state, s);
    state.counters["threads"] = threads;
}

void register_bands() {
    const int most = int(std::thread::hardware_concurrency());
    std::vector<int64_t> counts;
    for (int n = 1; n < most; n *= 2) counts.push_back(n);
    counts.push_back(most > 0 ? most : 1);
    const char *names[] = {"Bands/Dome4K", "Bands/Treemap"};
    for (int which = 0; which < 2; ++which) {
        auto *b = benchmark::RegisterBenchmark(
            names[which], [which](benchmark::State &st) { BM_Bands(st, which); });
        for (int64_t n : counts) b->Arg(n);
        b->ArgName("threads")->UseRealTime()->Unit(benchmark::kMillisecond);
    }
}

void register_all() {
    const char *names[] = {"Dome4K", "Treemap", "Tiles3x3", "Outlines"};
    for (int which = 0; which < 4; ++which) {
        const int kernels = which == 3 ? 1 : KERNEL_COUNT;  // outlines use no kernel
        for (int k = 0; k < kernels; ++k)
            benchmark::RegisterBenchmark(
                (std::string(names[which]) + "/" + kernel_name(KernelId(k))).c_str(),
                [which, k](benchmark::State &st) { BM_Scene(st, which, KernelId(k)); })
                ->Unit(benchmark::kMillisecond);
        if (getenv("TAMRIX_BENCH_BASELINE"))
            benchmark::RegisterBenchmark(
                (std::string(names[which]) + "/baseline").c_str(),
                [which](benchmark::State &st) { BM_SceneBaseline(st, which); })
                ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("DomeRows/C", [](benchmark::State &st) {
        BM_DomeRows(st, KERNEL_C, 0);
    })->Unit(benchmark::kMillisecond);
    for (int k = KERNEL_C + 1; k < KERNEL_COUNT; ++k)
        for (int n = 1; n <= 4; ++n)
            benchmark::RegisterBenchmark(
                (std::string("DomeRows/") + kernel_name(KernelId(k)) + "x" + std::to_string(n))
                    .c_str(),
                [k, n](benchmark::State &st) { BM_DomeRows(st, KernelId(k), n); })
                ->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char **argv) {
    register_all();
    register_bands();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
