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

// An inclusive range of pixel columns or rows; empty when last < first.
// 64-bit so that `last = -2147483648 - 1` stays below first.
struct Span {
    int64_t first;
    int64_t last;
    bool empty() const { return last < first; }
};

// The edge rules, computed the way edge_to_int(v) defines them (NaN gives 0;
// otherwise clamp to the int32 range and truncate toward zero) applied to
// max(ceil(lo), 0) and min(floor(hi), limit) for tiles, max(lo, 0) and
// floor(min(hi, limit)) for outlines, with max and min ignoring a NaN.
// Tiles cover the pixels whose whole unit square lies inside [lo, hi).
// `limit` is the canvas width or height: a positive whole number below 2^31.
Span tile_span(double lo, double hi, double limit);
// Outlines round the low edge outward (down) and the high edge inward.
Span outline_span(double lo, double hi, double limit);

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

    // Writes `value` to columns first..last of row y, cut to the clip
    // rectangle.
    void fill_run(int64_t y, int64_t first, int64_t last, uint32_t value) const;
};

// colour byte / 255.0, precomputed.
extern const double (&CHANNEL_FACTOR)[256];

// What a row kernel needs of one tile: everything that does not depend on
// the pixel.
struct TileShade {
    double c[3];     // colour / 255
    double tint[3];  // c * 0.55 + 0.45
    double two_qx;
    double lin_x;
    double ambient;
    double one_minus_ambient;
};

// A tile's constants for the row kernels, with the call's ambient term.
TileShade tile_shade(const tamrix_tile &tile, double ambient);

// Shades columns [x_begin, x_end) of one row. `row` points at column 0 of
// the row; gy and gy_sq are the row's slope and its square. The caller has
// cut the range to the canvas.
using RowKernel = void (*)(const TileShade *t, double gy, double gy_sq, int64_t x_begin,
                           int64_t x_end, uint8_t *row);

void shade_row_C(const TileShade *t, double gy, double gy_sq, int64_t x_begin, int64_t x_end,
                 uint8_t *row);
#if defined(__x86_64__) || defined(_M_X64)
#define TAMRIX_HAVE_X86_KERNELS 1
void shade_row_SSE2(const TileShade *t, double gy, double gy_sq, int64_t x_begin, int64_t x_end,
                    uint8_t *row);
void shade_row_AVX2(const TileShade *t, double gy, double gy_sq, int64_t x_begin, int64_t x_end,
                    uint8_t *row);
#endif

enum KernelId { KERNEL_C = 0, KERNEL_SSE2 = 1, KERNEL_AVX2 = 2, KERNEL_COUNT = 3 };

// Whether this processor can run a kernel (KERNEL_C always can).
bool kernel_supported(KernelId id);
// The fastest kernel this processor supports; detected once, then cached.
KernelId best_kernel();
RowKernel kernel_function(KernelId id);
const char *kernel_name(KernelId id);
// A vector kernel with a chosen number of independent vectors per loop step
// (1 to 4), so the benchmark can compare them; null when there is none.
// kernel_function's choice is one of these.
RowKernel kernel_variant(KernelId id, int vectors);

// The shared drawing body behind every entry point, with the row kernel and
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
