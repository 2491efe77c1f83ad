// SPDX-License-Identifier: MIT
// Layout benchmarks: generated trees shaped like directory trees (the
// tests' random_tree: groups of 1 to 20 children, one in sixteen of 50 to
// 1000) of 10,000 to 1,000,000 nodes, laid out on one core into arrays of
// one record per node at 3840x2160. Weights like file sizes leave most
// leaves too small for a pixel; weights of 1 to 8 draw nearly every leaf,
// the most records a tree can give. Each run reports the scratch memory the
// library took at its peak, per node, and the run ends with the medians
// against the targets.
//
//   tamrix_layout_bench --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <stdio.h>

#include <map>
#include <string>
#include <vector>

#include "tamrix_layout.h"
#include "tamrix_test/trees.h"
#include "targets_reporter.h"

// The library's scratch memory, counted through the linker's --wrap of
// malloc and free (only the calls from the objects linked into this
// program are wrapped: the library's, not the C++ runtime's).
extern "C" {
void *__real_malloc(size_t size);
void __real_free(void *p);

static size_t live_bytes = 0, peak_bytes = 0;

void *__wrap_malloc(size_t size) {
    void *p = __real_malloc(size);
    if (p) {
        live_bytes += malloc_usable_size(p);
        if (live_bytes > peak_bytes) peak_bytes = live_bytes;
    }
    return p;
}

void __wrap_free(void *p) {
    if (p) live_bytes -= malloc_usable_size(p);
    __real_free(p);
}
}

namespace {

struct Case {
    int32_t nodes;
    int max_bits;      // leaf weights 1 .. 2^max_bits
    double target_ms;  // 0: none
};

const Case CASES[] = {
    {10000, 31, 0},
    {100000, 31, 0},
    {1000000, 31, 300},
    {1000000, 3, 300},
};

const tamrix_test::Tree &tree_of(int32_t nodes, int max_bits) {
    static std::map<std::pair<int32_t, int>, tamrix_test::Tree> trees;
    auto it = trees.find({nodes, max_bits});
    if (it == trees.end()) {
        tamrix_test::Random rng(2026);
        tamrix_test::TreeShape shape;
        shape.nodes = nodes;
        shape.max_bits = max_bits;
        it = trees.emplace(std::make_pair(nodes, max_bits), tamrix_test::random_tree(rng, shape))
                 .first;
    }
    return it->second;
}

void lay_out(benchmark::State &state, const tamrix_layout_options &opt) {
    const tamrix_test::Tree &tree = tree_of(int32_t(state.range(0)), int(state.range(1)));
    const size_t n = tree.size();
    std::vector<tamrix_tile> tiles(n);
    std::vector<tamrix_outline> outlines(n);
    std::vector<int32_t> tile_nodes(n), outline_nodes(n);
    std::vector<tamrix_layout_rect> rects(n);
    tamrix_layout_result result{};
    peak_bytes = 0;
    for (auto _ : state) {
        const int32_t status = tamrix_layout(
            tree.data(), int32_t(n), &opt, tiles.data(), tile_nodes.data(), int32_t(n),
            outlines.data(), outline_nodes.data(), int32_t(n), rects.data(), &result);
        if (status != TAMRIX_LAYOUT_OK) state.SkipWithError(tamrix_layout_status_string(status));
        benchmark::DoNotOptimize(tiles.data());
    }
    state.counters["tiles"] = result.tile_count;
    state.counters["outlines"] = result.outline_count;
    state.counters["scratch_B/node"] = double(peak_bytes) / double(n);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(n));
}

void BM_Layout(benchmark::State &state) {
    tamrix_layout_options opt;
    tamrix_layout_options_init(&opt, 3840, 2160);
    lay_out(state, opt);
}

// The options the tool lays out with, for the cost of the bands for names
// and of the bound on inherited slopes beside the defaults.
void BM_LayoutBandsAndSlopeBound(benchmark::State &state) {
    tamrix_layout_options opt;
    tamrix_layout_options_init(&opt, 3840, 2160);
    opt.header_height = 16;
    opt.inherited_slope_limit = 0.35;
    lay_out(state, opt);
}

// Prints the medians against the targets at the end of the run.
class TargetReporter : public tamrix_bench::TargetsReporter {
    void runs_seen(const std::vector<Run> &runs) override {
        for (const Run &r : runs)
            if (!r.error_occurred && r.run_type == Run::RT_Aggregate &&
                r.aggregate_name == "median")
                median_ms_[r.run_name.args] = r.GetAdjustedRealTime();
    }
    void print_targets(FILE *out) override {
        fprintf(out, "\nMedians, 3840x2160, one core:\n");
        for (const Case &c : CASES) {
            auto it = median_ms_.find(std::to_string(c.nodes) + "/" + std::to_string(c.max_bits));
            if (it == median_ms_.end()) continue;
            fprintf(out, "%9d nodes, weights 1 to 2^%-2d %9.2f ms", c.nodes, c.max_bits,
                    it->second);
            if (c.target_ms > 0)
                fprintf(out, "  target <= %.0f ms: %s", c.target_ms,
                        it->second <= c.target_ms ? "met" : "MISSED");
            fprintf(out, "\n");
        }
    }

   private:
    std::map<std::string, double> median_ms_;
};

}  // namespace

int main(int argc, char **argv) {
    for (const Case &c : CASES)
        benchmark::RegisterBenchmark("Layout", BM_Layout)
            ->Args({c.nodes, c.max_bits})
            ->Unit(benchmark::kMillisecond);
    // Not in the table of targets: its arguments name no case of it.
    benchmark::RegisterBenchmark("LayoutBandsAndSlopeBound", BM_LayoutBandsAndSlopeBound)
        ->Args({1000000, 3, 1})
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    TargetReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
