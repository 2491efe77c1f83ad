// SPDX-License-Identifier: MIT
// Internal interface of the renderer, shared by the library sources and the
// test binary (which links the same objects statically). Nothing here is
// exported from the shared library.
#ifndef TAMRIX_INTERNAL_H
#define TAMRIX_INTERNAL_H

#include <stddef.h>
#include <stdint.h>

#include "tamrix_renderer.h"

namespace tamrix {

constexpr uint32_t BACKGROUND_PIXEL = 0xFF1A1A2Eu;  // bytes 2E 1A 1A FF
constexpr uint32_t OUTLINE_PIXEL = 0xFF1A0F0Fu;     // bytes 0F 0F 1A FF

// ------------------------------------------------------------ shading

// The fixed light, as the doubles nearest the normalised vectors: toward the
// light (-1, -1, 2) / sqrt(6), and halfway between it and the viewer (0, 0, 1).
constexpr double LIGHT_DIR[3] = {-0.4082482904638631, -0.4082482904638631, 0.8164965809277261};
constexpr double HALF_DIR[3] = {-0.2141864952980661, -0.2141864952980661, 0.9530206138714225};
// The highlight is s^20, multiplied out as s2 = s * s, s4 = s2 * s2 and
// s4 * s4 * s4 * s4 * s4, then weighted.
constexpr int SPECULAR_EXPONENT = 20;
constexpr double SPECULAR_WEIGHT = 0.7;
// The highlight's colour per channel: c * TINT_SCALE + TINT_BASE.
constexpr double TINT_BASE = 0.45;
constexpr double TINT_SCALE = 0.55;

// colour byte / 255.0, precomputed.
extern const double (&CHANNEL_FACTOR)[256];
// CHANNEL_FACTOR[c] * TINT_SCALE + TINT_BASE, precomputed.
extern const double (&TINT_FACTOR)[256];

// What a row kernel needs of one tile: everything that does not depend on
// the pixel.
struct TileShade {
    double c[3];     // colour / 255
    double tint[3];  // c * TINT_SCALE + TINT_BASE
    double two_qx;
    double lin_x;
    double ambient;
    double one_minus_ambient;
};

// A tile's constants for the row kernels, with the call's ambient term.
inline TileShade tile_shade(const tamrix_tile &tile, double ambient) {
    TileShade shade;
    for (int k = 0; k < 3; ++k) {
        shade.c[k] = CHANNEL_FACTOR[tile.color[k]];
        shade.tint[k] = shade.c[k] * TINT_SCALE + TINT_BASE;
    }
    shade.two_qx = tile.quad_x + tile.quad_x;
    shade.lin_x = tile.lin_x;
    shade.ambient = ambient;
    shade.one_minus_ambient = 1.0 - ambient;
    return shade;
}

// ------------------------------------------------------------ spans

// An inclusive range of pixel columns or rows; empty when last < first.
// 64-bit so that `last = -2147483648 - 1` stays below first.
struct Span {
    int64_t first;
    int64_t last;
    bool empty() const { return last < first; }
};

namespace span_detail {

// floor and ceil of a value strictly inside (-2^31, 2^31), as integers.
// Inlined comparisons instead of libm calls: the span rules run for every
// record, and a 3 x 3 tile is cheap enough that the calls showed.
inline int64_t floor_in_range(double v) {
    const int64_t t = int64_t(v);  // truncates toward zero
    return double(t) > v ? t - 1 : t;
}
inline int64_t ceil_in_range(double v) {
    const int64_t t = int64_t(v);
    return double(t) < v ? t + 1 : t;
}

// edge_to_int(max(ceil(lo), 0)): NaN, zero and negatives give 0.
inline int64_t low_edge_ceil(double lo) {
    if (!(lo > 0.0)) return 0;
    if (lo >= 2147483647.0) return INT32_MAX;
    return ceil_in_range(lo);
}

// edge_to_int(max(lo, 0)).
inline int64_t low_edge_trunc(double lo) {
    if (!(lo > 0.0)) return 0;
    if (lo >= 2147483647.0) return INT32_MAX;
    return int64_t(lo);
}

// edge_to_int(min(floor(hi), limit)) and edge_to_int(floor(min(hi, limit)))
// agree for a whole-number limit: NaN and anything at or past the limit
// give the limit, which is below 2^31.
inline int64_t high_edge_floor(double hi, double limit) {
    if (!(hi < limit)) return int64_t(limit);
    if (hi <= -2147483648.0) return INT32_MIN;
    return floor_in_range(hi);
}

}  // namespace span_detail

// The edge rules, computed the way edge_to_int(v) defines them (NaN gives 0;
// otherwise clamp to the int32 range and truncate toward zero) applied to
// max(ceil(lo), 0) and min(floor(hi), limit) for tiles, max(lo, 0) and
// floor(min(hi, limit)) for outlines, with max and min ignoring a NaN.
// Tiles cover the pixels whose whole unit square lies inside [lo, hi).
// `limit` is the canvas width or height: a positive whole number below 2^31.
inline Span tile_span(double lo, double hi, double limit) {
    return Span{span_detail::low_edge_ceil(lo), span_detail::high_edge_floor(hi, limit) - 1};
}
// Outlines round the low edge outward (down) and the high edge inward.
inline Span outline_span(double lo, double hi, double limit) {
    return Span{span_detail::low_edge_trunc(lo), span_detail::high_edge_floor(hi, limit) - 1};
}

// ------------------------------------------------------------ canvas

// The caller's buffer for one call, with the rectangle of pixels the call may
// write (the whole canvas for a plain render). Every write is clipped to it:
// runs by fill_run, tiles and frame sides once per record or column.
struct Canvas {
    uint8_t *pixels;
    int64_t width;
    int64_t height;
    int64_t clip_x0, clip_y0, clip_x1, clip_y1;  // half-open, inside the canvas

    // Offsets in unsigned 64-bit: y * width * 4 can exceed INT64_MAX on a
    // (lying) 2^31 x 2^31 canvas, but never the buffer length.
    uint8_t *row(int64_t y) const { return pixels + size_t(uint64_t(y) * uint64_t(width) * 4u); }

    // Writes the outline colour to columns first..last of row y, cut to the
    // clip rectangle.
    void fill_run(int64_t y, int64_t first, int64_t last) const;
};

// The pixels of one tile that a call may write: columns left..right and rows
// top..bottom, its spans cut to the clip rectangle. False when none.
struct TileRect {
    int64_t left, right, top, bottom;
};
inline bool clip_tile(const Canvas &canvas, const tamrix_tile &tile, TileRect &r) {
    // Rows first, so a band skips most tiles early.
    const Span rows = tile_span(tile.y0, tile.y1, double(canvas.height));
    r.top = rows.first > canvas.clip_y0 ? rows.first : canvas.clip_y0;
    r.bottom = rows.last < canvas.clip_y1 - 1 ? rows.last : canvas.clip_y1 - 1;
    if (r.bottom < r.top) return false;
    const Span cols = tile_span(tile.x0, tile.x1, double(canvas.width));
    r.left = cols.first > canvas.clip_x0 ? cols.first : canvas.clip_x0;
    r.right = cols.last < canvas.clip_x1 - 1 ? cols.last : canvas.clip_x1 - 1;
    return r.left <= r.right;
}

// ------------------------------------------------------------ kernels

// Shades columns [x_begin, x_end) of one row. `row` points at column 0 of
// the row; gy and gy_sq are the row's slope and its square. The caller has
// cut the range to the canvas.
using RowKernel = void (*)(const TileShade *t, double gy, double gy_sq, int64_t x_begin,
                           int64_t x_end, uint8_t *row);
// The whole tile pass: tiles[0..count) in order, each cut to the canvas's
// clip rectangle, a later tile covering an earlier one.
using StreamKernel = void (*)(const Canvas &canvas, const tamrix_tile *tiles, int32_t count,
                              double ambient);

struct Kernel {
    const char *name;
    RowKernel row;
    StreamKernel stream;
    // Whether this processor (and its OS) can run it; null when every
    // processor the file was built for can.
    bool (*supported)();
};

// The kernels, each defined in a file of its own: the scalar reference in
// kernels.cpp, the vector ones by kernel_body.h from their traits.
extern const Kernel KERNEL_C;
#if defined(__x86_64__) || defined(_M_X64)
#define TAMRIX_HAVE_X86_KERNELS 1
extern const Kernel KERNEL_SSE2;
extern const Kernel KERNEL_AVX2;
extern const Kernel KERNEL_AVX512;
#endif
#if defined(__aarch64__)
#define TAMRIX_HAVE_NEON_KERNEL 1
extern const Kernel KERNEL_NEON;
#endif
// Only in a module built with -msimd128.
#if defined(__wasm_simd128__)
#define TAMRIX_HAVE_SIMD128_KERNEL 1
extern const Kernel KERNEL_SIMD128;
#endif

// Every kernel built into this library: the scalar reference first, then
// the others in order of preference, so the last supported one is the best.
extern const Kernel *const KERNELS[];
extern const int KERNEL_COUNT;

// An index into KERNELS.
enum KernelId : int { REFERENCE_KERNEL = 0 };

// The reference kernel's row: the formula one pixel at a time.
void shade_row_C(const TileShade *t, double gy, double gy_sq, int64_t x_begin, int64_t x_end,
                 uint8_t *row);

// How the vector kernels' tile pass divides its work (the tests aim at each
// edge): tiles whose rows are at least DIRECT_ROW_WIDTH pixels wide are
// shaded row by row; narrower ones are staged, row after row, into chunks
// of STREAM_CHUNK_PIXELS pixels and at most STREAM_CHUNK_RUNS tiles.
constexpr int DIRECT_ROW_WIDTH = 64;
constexpr int STREAM_CHUNK_PIXELS = 384;
constexpr int STREAM_CHUNK_RUNS = 64;

// Whether this processor can run a kernel (the reference always can; an id
// outside the table never).
bool kernel_supported(KernelId id);
// The best kernel this processor supports; detected once, then cached.
KernelId best_kernel();
const char *kernel_name(KernelId id);
// The kernel of that name, or -1.
int kernel_by_name(const char *name);

// ------------------------------------------------------------ drawing

// The shared drawing body behind every entry point, with the kernel and
// the writable region made explicit so that tests can force each kernel.
// Validates exactly as the exported functions do, then the region: it must
// lie inside the canvas; an empty one draws nothing and succeeds.
struct RenderArgs {
    const tamrix_tile *tiles;
    int32_t tile_count;
    const tamrix_outline *outlines;
    int32_t outline_count;
    int32_t width;
    int32_t height;
    double ambient;
    int32_t show_outlines;
    uint8_t *pixels;
    uint64_t pixels_len;
};
bool render(const RenderArgs &args, bool fill_background, int32_t region_x, int32_t region_y,
            int32_t region_width, int32_t region_height, KernelId kernel);

// The same with the whole canvas as the region.
bool render(const RenderArgs &args, bool fill_background, KernelId kernel);

}  // namespace tamrix

#endif
