// SPDX-License-Identifier: MIT
// Entry points, validation, the canvas, the edge rules and both passes.
#include <math.h>
#include <string.h>

#include "internal.h"

#ifndef TAMRIX_RENDERER_VERSION_STRING
#error "TAMRIX_RENDERER_VERSION_STRING must come from the build"
#endif

namespace tamrix {

namespace {

constexpr char RENDERER_VERSION[] = TAMRIX_RENDERER_VERSION_STRING;

// colour / 255.0 for every byte value, folded by the compiler with the same
// correctly rounded division the shading formula asks for.
struct ChannelTable {
    double v[256];
};
constexpr ChannelTable make_channel_table() {
    ChannelTable t{};
    for (int i = 0; i < 256; ++i) t.v[i] = i / 255.0;
    return t;
}
constexpr ChannelTable CHANNEL = make_channel_table();

inline void store_pixel(uint8_t *p, uint32_t value) {
    // Pixels are little-endian byte sequences whatever the host's order.
    uint8_t b[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16),
                    uint8_t(value >> 24)};
    memcpy(p, b, 4);
}

// Writes `count` copies of a pixel value starting at p. Short runs (most
// outline edges) go out 8 bytes at a time with no setup; long ones in 64-byte
// blocks, which the compiler turns into vector stores.
void fill_pixels(uint8_t *p, uint64_t count, uint32_t value) {
    uint8_t two[8];
    store_pixel(two, value);
    store_pixel(two + 4, value);
    if (count >= 16) {
        uint8_t block[64];
        for (int i = 0; i < 64; i += 8) memcpy(block + i, two, 8);
        do {
            memcpy(p, block, 64);
            p += 64;
            count -= 16;
        } while (count >= 16);
    }
    for (; count >= 2; count -= 2, p += 8) memcpy(p, two, 8);
    if (count) memcpy(p, two, 4);
}

}  // namespace

const double (&CHANNEL_FACTOR)[256] = CHANNEL.v;

namespace {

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

}  // namespace

Span tile_span(double lo, double hi, double limit) {
    return Span{low_edge_ceil(lo), high_edge_floor(hi, limit) - 1};
}

Span outline_span(double lo, double hi, double limit) {
    return Span{low_edge_trunc(lo), high_edge_floor(hi, limit) - 1};
}

void Canvas::fill_run(int64_t y, int64_t first, int64_t last, uint32_t value) const {
    if (y < clip_y0 || y >= clip_y1) return;
    if (first < clip_x0) first = clip_x0;
    if (last >= clip_x1) last = clip_x1 - 1;
    if (last < first) return;
    fill_pixels(row(y) + first * 4, uint64_t(last - first + 1), value);
}

void shade_row_C(const TileShade *t, double gy, double gy_sq, int64_t x_begin, int64_t x_end,
                 uint8_t *row) {
    const double ambient = t->ambient;
    const double one_minus_ambient = t->one_minus_ambient;
    for (int64_t x = x_begin; x < x_end; ++x) {
        const double gx = double(x) * t->two_qx + t->lin_x;
        const double inv = 1.0 / sqrt(gx * gx + gy_sq + 1.0);
        const double nx = -gx * inv;
        const double ny = -gy * inv;
        const double nz = inv;

        double d = nz * 0.8164965809277261 + (ny * -0.4082482904638631 + nx * -0.4082482904638631);
        if (!(d >= 0.0)) d = 0.0;  // below zero or NaN
        const double light = d * one_minus_ambient + ambient;

        double s = nz * 0.9530206138714225 + (ny * -0.2141864952980661 + nx * -0.2141864952980661);
        if (!(s >= 0.0)) s = 0.0;
        const double s2 = s * s;
        const double s4 = s2 * s2;
        const double p = s4 * s4 * s4 * s4 * s4;
        const double highlight = p * 0.7;

        uint8_t out[4];
        for (int k = 0; k < 3; ++k) {
            const double v = t->c[k] * light + t->tint[k] * highlight;
            uint8_t byte;
            if (!(v > 0.0)) {
                byte = 0;
            } else if (v >= 1.0) {
                byte = 255;
            } else {
                byte = uint8_t(fmin(fmax(v * 255.0 + 0.5, 0.0), 255.0));
            }
            out[k] = byte;
        }
        out[3] = 0xFF;
        memcpy(row + x * 4, out, 4);
    }
}

TileShade tile_shade(const tamrix_tile &tile, double ambient) {
    TileShade shade;
    for (int k = 0; k < 3; ++k) {
        shade.c[k] = CHANNEL_FACTOR[tile.color[k]];
        shade.tint[k] = shade.c[k] * 0.55 + 0.45;
    }
    shade.two_qx = tile.quad_x + tile.quad_x;
    shade.lin_x = tile.lin_x;
    shade.ambient = ambient;
    shade.one_minus_ambient = 1.0 - ambient;
    return shade;
}

namespace {

void draw_outlines(const Canvas &canvas, const tamrix_outline *outlines, int32_t count) {
    const double width = double(canvas.width);
    const double height = double(canvas.height);
    for (int32_t i = 0; i < count; ++i) {
        const tamrix_outline &o = outlines[i];
        const Span rows = outline_span(o.y0, o.y1, height);
        if (rows.last <= rows.first) continue;
        // A frame lies within its rows: one wholly above or below the
        // writable rectangle has nothing to draw there.
        if (rows.last < canvas.clip_y0 || rows.first >= canvas.clip_y1) continue;
        const Span cols = outline_span(o.x0, o.x1, width);
        if (cols.last <= cols.first) continue;
        const int rings = o.level < 2 ? 2 : 1;
        for (int k = 0; k < rings; ++k) {
            const int64_t l = cols.first + k, r = cols.last - k;
            if (r <= l) break;
            const int64_t t = rows.first + k, b = rows.last - k;
            if (b <= t) break;
            canvas.fill_run(t, l, r, OUTLINE_PIXEL);
            canvas.fill_run(b, l, r, OUTLINE_PIXEL);
            // The sides between: the guard is decided once per column, since
            // every row in [y_begin, y_end) is inside the clip rectangle.
            const int64_t y_begin = t + 1 > canvas.clip_y0 ? t + 1 : canvas.clip_y0;
            const int64_t y_end = b < canvas.clip_y1 ? b : canvas.clip_y1;
            if (y_begin >= y_end) continue;
            // l and r lie on the canvas (the span rules clamp them), so
            // these pointers are valid; the clip rectangle decides the writes.
            const bool left_in = l >= canvas.clip_x0 && l < canvas.clip_x1;
            const bool right_in = r >= canvas.clip_x0 && r < canvas.clip_x1;
            const size_t stride = size_t(canvas.width) * 4;
            uint8_t *left = canvas.row(y_begin) + l * 4;
            uint8_t *right = canvas.row(y_begin) + r * 4;
            for (int64_t y = y_begin; y < y_end; ++y, left += stride, right += stride) {
                if (left_in) store_pixel(left, OUTLINE_PIXEL);
                if (right_in) store_pixel(right, OUTLINE_PIXEL);
            }
        }
    }
}

void draw_tiles(const Canvas &canvas, const tamrix_tile *tiles, int32_t count, double ambient,
                RowKernel kernel) {
    const double width = double(canvas.width);
    const double height = double(canvas.height);
    for (int32_t i = 0; i < count; ++i) {
        const tamrix_tile &tile = tiles[i];
        // The guard for a whole tile: cut its spans to the writable
        // rectangle. Rows first, so a band skips most tiles early.
        const Span rows = tile_span(tile.y0, tile.y1, height);
        const int64_t top = rows.first > canvas.clip_y0 ? rows.first : canvas.clip_y0;
        const int64_t bottom = rows.last < canvas.clip_y1 - 1 ? rows.last : canvas.clip_y1 - 1;
        if (bottom < top) continue;
        const Span cols = tile_span(tile.x0, tile.x1, width);
        const int64_t left = cols.first > canvas.clip_x0 ? cols.first : canvas.clip_x0;
        const int64_t right = cols.last < canvas.clip_x1 - 1 ? cols.last : canvas.clip_x1 - 1;
        if (right < left) continue;

        const TileShade shade = tile_shade(tile, ambient);
        const double two_qy = tile.quad_y + tile.quad_y;
        for (int64_t y = top; y <= bottom; ++y) {
            const double gy = double(y) * two_qy + tile.lin_y;
            kernel(&shade, gy, gy * gy, left, right + 1, canvas.row(y));
        }
    }
}

bool canvas_valid(const RenderArgs &a) {
    if (a.height <= 0) return false;
    if (a.width <= 0) return false;
    if (a.pixels == nullptr) return false;
    const uint64_t need = uint64_t(a.width) * uint64_t(a.height) * 4u;
    if (a.pixels_len < need) return false;
    // A length that lies (UINT64_MAX, say) must not let the canvas run past
    // the top of the address space: the row offsets would wrap to memory
    // before the buffer. No real buffer ends there.
    return need <= UINTPTR_MAX - reinterpret_cast<uintptr_t>(a.pixels);
}

}  // namespace

bool render(const RenderArgs &a, bool fill_background, int32_t region_x, int32_t region_y,
            int32_t region_width, int32_t region_height, KernelId kernel) {
    if (!canvas_valid(a)) return false;
    if (region_x < 0 || region_y < 0 || region_width < 0 || region_height < 0) return false;
    if (int64_t(region_x) + region_width > a.width) return false;
    if (int64_t(region_y) + region_height > a.height) return false;
    if (!kernel_supported(kernel)) return false;
    // An empty band is what a host gets when it splits a canvas into more
    // parts than it has rows: nothing to draw, and not an error.
    if (region_width == 0 || region_height == 0) return true;

    const Canvas canvas{a.pixels,
                        a.width,
                        a.height,
                        region_x,
                        region_y,
                        int64_t(region_x) + region_width,
                        int64_t(region_y) + region_height};

    if (fill_background) {
        if (region_width == a.width) {
            fill_pixels(canvas.row(region_y), uint64_t(region_width) * uint64_t(region_height),
                        BACKGROUND_PIXEL);
        } else {
            for (int64_t y = canvas.clip_y0; y < canvas.clip_y1; ++y)
                fill_pixels(canvas.row(y) + canvas.clip_x0 * 4, uint64_t(region_width),
                            BACKGROUND_PIXEL);
        }
    }
    if (a.show_outlines != 0 && a.outline_count > 0 && a.outlines != nullptr)
        draw_outlines(canvas, a.outlines, a.outline_count);
    if (a.tile_count > 0 && a.tiles != nullptr)
        draw_tiles(canvas, a.tiles, a.tile_count, a.ambient, kernel_function(kernel));
    return true;
}

bool render(const RenderArgs &a, bool fill_background, KernelId kernel) {
    return render(a, fill_background, 0, 0, a.width, a.height, kernel);
}

}  // namespace tamrix

using tamrix::RenderArgs;

extern "C" {

TAMRIX_API bool tamrix_render_scene(const tamrix_tile *tiles, int32_t tile_count,
                                    const tamrix_outline *outlines, int32_t outline_count,
                                    int32_t width, int32_t height, double ambient,
                                    int32_t show_outlines, uint8_t *pixels, uint64_t pixels_len) {
    const RenderArgs a{tiles,  tile_count, outlines,      outline_count, width,
                       height, ambient,    show_outlines, pixels,        pixels_len};
    return tamrix::render(a, true, tamrix::best_kernel());
}

TAMRIX_API bool tamrix_render_overlay(const tamrix_tile *tiles, int32_t tile_count,
                                      const tamrix_outline *outlines, int32_t outline_count,
                                      int32_t width, int32_t height, double ambient,
                                      int32_t show_outlines, uint8_t *pixels, uint64_t pixels_len) {
    const RenderArgs a{tiles,  tile_count, outlines,      outline_count, width,
                       height, ambient,    show_outlines, pixels,        pixels_len};
    return tamrix::render(a, false, tamrix::best_kernel());
}

TAMRIX_API bool tamrix_render_scene_region(const tamrix_tile *tiles, int32_t tile_count,
                                           const tamrix_outline *outlines, int32_t outline_count,
                                           int32_t width, int32_t height, double ambient,
                                           int32_t show_outlines, uint8_t *pixels,
                                           uint64_t pixels_len, int32_t region_x, int32_t region_y,
                                           int32_t region_width, int32_t region_height) {
    const RenderArgs a{tiles,  tile_count, outlines,      outline_count, width,
                       height, ambient,    show_outlines, pixels,        pixels_len};
    return tamrix::render(a, true, region_x, region_y, region_width, region_height,
                          tamrix::best_kernel());
}

TAMRIX_API bool tamrix_render_overlay_region(const tamrix_tile *tiles, int32_t tile_count,
                                             const tamrix_outline *outlines, int32_t outline_count,
                                             int32_t width, int32_t height, double ambient,
                                             int32_t show_outlines, uint8_t *pixels,
                                             uint64_t pixels_len, int32_t region_x,
                                             int32_t region_y, int32_t region_width,
                                             int32_t region_height) {
    const RenderArgs a{tiles,  tile_count, outlines,      outline_count, width,
                       height, ambient,    show_outlines, pixels,        pixels_len};
    return tamrix::render(a, false, region_x, region_y, region_width, region_height,
                          tamrix::best_kernel());
}

TAMRIX_API const char *tamrix_renderer_version(void) {
    return tamrix::RENDERER_VERSION;
}

}  // extern "C"
