// SPDX-License-Identifier: MIT
// PNG encoding of a 7680x4320 treemap: the tool's parallel zlib bands at
// each setting and thread count, against libpng as the tool used it before
// (one thread, zlib's default level, a filter chosen per row) and, where
// installed, libdeflate (one stream, so one thread) and ISA-L (bands joined
// like the tool's). The counter "size" is the file's bytes, "vs_libpng" its
// size over libpng's.
#include <benchmark/benchmark.h>
#include <png.h>

#include <algorithm>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "canvas.h"
#include "parallel.h"
#include "png_io.h"
#include "scene.h"
#include "tamrix_renderer.h"
#include "tree.h"

#ifdef HAVE_LIBDEFLATE
#include <libdeflate.h>
#endif
#ifdef HAVE_ISAL
#include <isa-l/igzip_lib.h>
#include <zlib.h>
#endif

namespace {

// A tree shaped like a system's shared-data directory: some 60,000 files
// in nested directories, sizes spread over six orders of magnitude, a few
// dozen extensions. The same every run.
treemap::Tree synthetic_tree() {
    std::mt19937_64 rng(20261222);
    std::lognormal_distribution<double> size(8.5, 2.2);
    const char *ext[] = {"gz", "mo",  "png", "svg", "txt", "html", "h",   "py", "xml", "json",
                         "so", "pas", "tsv", "inc", "ttf", "js",   "css", "pl", "",    "md"};
    treemap::Tree t;
    t.set_root("share", true);
    std::vector<std::pair<uint32_t, int>> todo{{0, 0}};
    uint64_t files = 0;
    for (size_t k = 0; k < todo.size() && files < 60000; ++k) {
        const auto [dir, depth] = todo[k];
        const int nfiles = int(rng() % (depth == 0 ? 4 : 60));
        const int ndirs = depth < 6 ? int(rng() % (depth < 2 ? 24 : 6)) : 0;
        for (int i = 0; i < nfiles; ++i, ++files) {
            const std::string e = ext[rng() % std::size(ext)];
            t.add_child(dir, "f" + std::to_string(i) + (e.empty() ? "" : "." + e), false,
                        uint64_t(size(rng)) + 1);
        }
        for (int i = 0; i < ndirs; ++i)
            todo.emplace_back(t.add_child(dir, "d" + std::to_string(i), true), depth + 1);
    }
    t.sum_sizes();
    return t;
}

const treemap::Canvas &picture() {
    static treemap::Canvas canvas = [] {
        const treemap::Tree tree = synthetic_tree();
        const std::vector<uint64_t> w = treemap::layout_weights(tree, false);
        treemap::LayoutOptions opt;
        opt.width = 7680, opt.height = 4320;
        const treemap::Scene s = treemap::build_scene(tree, treemap::Palette(tree, w), w, opt);
        treemap::Canvas c;
        c.allocate(opt.width, opt.height);
        tamrix_render_scene(s.tiles.data(), int32_t(s.tiles.size()), s.outlines.data(),
                            int32_t(s.outlines.size()), c.width, c.height, 0.2, 1, c.pixels.get(),
                            c.bytes());
        return c;
    }();
    return canvas;
}

void write_to_vector(png_structp png, png_bytep data, png_size_t n) {
    auto *out = static_cast<std::vector<uint8_t> *>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}

void flush_nothing(png_structp) {}

size_t libpng_size = 0;  // of the reference encoding, for the ratios

size_t encode_with_libpng(const treemap::Canvas &c) {
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, write_to_vector, flush_nothing);
    png_set_IHDR(png, info, uint32_t(c.width), uint32_t(c.height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_set_bgr(png);
    png_set_filler(png, 0, PNG_FILLER_AFTER);
    for (int32_t y = 0; y < c.height; ++y) png_write_row(png, c.row(y));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out.size();
}

void report(benchmark::State &state, size_t size) {
    if (libpng_size == 0) libpng_size = encode_with_libpng(picture());
    state.counters["size"] = double(size);
    state.counters["vs_libpng"] = double(size) / double(libpng_size);
}

void BM_Libpng(benchmark::State &state) {
    const treemap::Canvas &c = picture();
    size_t size = 0;
    for (auto _ : state) size = encode_with_libpng(c);
    report(state, size);
}
BENCHMARK(BM_Libpng)->Unit(benchmark::kMillisecond)->UseRealTime();

const char *LEVEL_NAMES[] = {"fast", "default", "best"};

void BM_Tool(benchmark::State &state) {
    const treemap::Canvas &c = picture();
    const auto level = treemap::Compression(state.range(0));
    state.SetLabel(LEVEL_NAMES[state.range(0)]);
    std::vector<uint8_t> png;
    std::string error;
    for (auto _ : state) treemap::encode_png(c, level, unsigned(state.range(1)), png, error);
    report(state, png.size());
}

// The Paeth filter alone, over the whole picture on one thread.
void BM_Filter(benchmark::State &state) {
    const treemap::Canvas &c = picture();
    for (auto _ : state) benchmark::DoNotOptimize(treemap::filtered_rows(c, 0, c.height));
    state.SetItemsProcessed(state.iterations() * int64_t(c.width) * c.height);
}
BENCHMARK(BM_Filter)->Unit(benchmark::kMillisecond)->UseRealTime();

unsigned processors() {
    return std::max(1u, std::thread::hardware_concurrency());
}

// Each setting on one thread and on all; "best" on one thread takes half a
// minute and is left out.
void thread_args(benchmark::internal::Benchmark *b) {
    for (int level = 0; level < 3; ++level)
        for (int64_t threads : {int64_t(1), int64_t(processors())})
            if (level < 2 || threads > 1) b->Args({level, threads});
}
BENCHMARK(BM_Tool)->Apply(thread_args)->Unit(benchmark::kMillisecond)->UseRealTime();

#ifdef HAVE_LIBDEFLATE
// One stream: libdeflate ends every stream with a final block, so bands of
// it cannot be joined, and it runs on one thread.
void BM_Libdeflate(benchmark::State &state) {
    const treemap::Canvas &c = picture();
    const int level = int(state.range(0));
    size_t size = 0;
    for (auto _ : state) {
        const std::vector<uint8_t> rows = treemap::filtered_rows(c, 0, c.height);
        libdeflate_compressor *z = libdeflate_alloc_compressor(level);
        std::vector<uint8_t> out(libdeflate_zlib_compress_bound(z, rows.size()));
        size = libdeflate_zlib_compress(z, rows.data(), rows.size(), out.data(), out.size()) + 57;
        libdeflate_free_compressor(z);
    }
    report(state, size);
}
BENCHMARK(BM_Libdeflate)->Arg(1)->Arg(6)->Arg(9)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

#ifdef HAVE_ISAL
// Bands like the tool's, each ended by a sync flush, on every processor.
void BM_Isal(benchmark::State &state) {
    const treemap::Canvas &c = picture();
    const int level = int(state.range(0));
    const int32_t rows_per_band = 22;
    const size_t bands = size_t((c.height + rows_per_band - 1) / rows_per_band);
    size_t size = 0;
    for (auto _ : state) {
        std::vector<size_t> sizes(bands);
        treemap::parallel_for(bands, processors(), [&](size_t k) {
            const int32_t y0 = int32_t(k) * rows_per_band;
            const int32_t y1 = std::min(c.height, y0 + rows_per_band);
            std::vector<uint8_t> rows = treemap::filtered_rows(c, y0, y1);
            adler32_z(1, rows.data(), rows.size());
            std::vector<uint8_t> level_buf(ISAL_DEF_LVL3_DEFAULT), out(rows.size() + 4096);
            isal_zstream s;
            isal_deflate_init(&s);
            s.level = uint32_t(level);
            s.level_buf = level_buf.data();
            s.level_buf_size = uint32_t(level_buf.size());
            s.next_in = rows.data();
            s.avail_in = uint32_t(rows.size());
            s.next_out = out.data();
            s.avail_out = uint32_t(out.size());
            s.end_of_stream = k + 1 == bands;
            s.flush = k + 1 == bands ? NO_FLUSH : SYNC_FLUSH;
            isal_deflate(&s);
            sizes[k] = s.total_out;
        });
        size = 57;
        for (size_t n : sizes) size += n + 12;
    }
    report(state, size);
}
BENCHMARK(BM_Isal)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

}  // namespace

BENCHMARK_MAIN();
