// SPDX-License-Identifier: MIT
// Entry points, validation, the canvas, the background fill and the outline
// pass; the tile pass is the chosen kernel's.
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
// And the highlight's tint of each, c * TINT_SCALE + TINT_BASE, folded the
// same way: each operation rounded on its own, as at run time.
constexpr ChannelTable make_tint_table() {
    ChannelTable t{};
    for (int i = 0; i < 256; ++i) t.v[i] = CHANNEL.v[i] * TINT_SCALE + TINT_BASE;
    return t;
}
constexpr ChannelTable TINT = make_tint_table();

inline void store_pixel(uint8_t *p, uint32_t value) {
    // Pixels are little-endian byte sequences whatever the host's order.
    uint8_t b[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16),
                    uint8_t(value >> 24)};
    memcpy(p, b, 4);
}

// Four copies of a pixel, as bytes: what runs are written from.
struct Pattern {
    uint8_t b[16];
};
constexpr Pattern pattern_of(uint32_t value) {
    Pattern p{};
    for (int i = 0; i < 16; ++i) p.b[i] = uint8_t(value >> (8 * (i % 4)));
    return p;
}
constexpr Pattern BACKGROUND_RUN = pattern_of(BACKGROUND_PIXEL);
constexpr Pattern OUTLINE_RUN = pattern_of(OUTLINE_PIXEL);

// Writes `count` copies of a pixel starting at p. Runs of up to 32 pixels,
// most frame edges, are two stores of a power-of-two size that overlap
// where the run is not one (16, 32, 64 or 128 bytes; eight bytes for two or
// three pixels): no loop, and a single choice of size per run, which the
// branch predictor misses less often than a loop's exit. Longer runs go in
// 64-byte blocks, the last one overlapping the one before.
inline void fill_pixels(uint8_t *p, uint64_t count, const Pattern &pattern) {
    // Stores from a value in a register: of copies from the pattern in
    // memory of 32 bytes and more, GCC makes string moves (rep movs).
    struct Block {
        uint8_t b[16];
    };
    Block v;
    memcpy(&v, pattern.b, 16);
    const auto put = [&v](uint8_t *at, int blocks) {
        for (int i = 0; i < blocks; ++i) memcpy(at + 16 * i, &v, 16);
    };
    const uint64_t bytes = count * 4;
    uint8_t *const end = p + bytes;
    if (count >= 4) {
        if (bytes <= 32) {
            put(p, 1);
            put(end - 16, 1);
        } else if (bytes <= 64) {
            put(p, 2);
            put(end - 32, 2);
        } else if (bytes <= 128) {
            put(p, 4);
            put(end - 64, 4);
        } else {
            for (; end - p > 64; p += 64) put(p, 4);
            put(end - 64, 4);
        }
    } else if (count >= 2) {
        memcpy(p, pattern.b, 8);
        memcpy(end - 8, pattern.b, 8);
    } else if (count == 1) {
        memcpy(p, pattern.b, 4);
    }
}

// The background: `count` pixels from p, a whole canvas or a row of a
// region. x86-64's string store writes whole cache lines at the rate of
// memset (which uses it for large sizes too), where 64-byte blocks of
// vector stores at baseline (SSE2) run at half that on a large canvas.
// Out of line, so that the frames' runs keep their own registers.
__attribute__((noinline)) void fill_canvas(uint8_t *p, uint64_t count) {
#if defined(__x86_64__) && defined(__GNUC__)
    if (count >= 256) {
        uint64_t pair;
        memcpy(&pair, BACKGROUND_RUN.b, 8);
        if (count & 1) memcpy(p + (count - 1) * 4, BACKGROUND_RUN.b, 4);
        uint64_t n = count / 2;
        __asm__ volatile("rep stosq" : "+D"(p), "+c"(n) : "a"(pair) : "memory");
        return;
    }
#endif
    fill_pixels(p, count, BACKGROUND_RUN);
}

// The sides of rows [first, end) of a frame `w` pixels wide, from p, rows
// `stride` bytes apart: with two rings the two left and the two right
// pixels, written as pairs, else one pixel on each side.
inline void frame_sides(uint8_t *p, size_t stride, int64_t w, int64_t first, int64_t end,
                        bool two_rings) {
    uint8_t *row = p + size_t(first) * stride, *const last = p + size_t(end) * stride;
    if (two_rings) {
        const size_t right = size_t(w - 2) * 4;
        for (; row < last; row += stride) {
            memcpy(row, OUTLINE_RUN.b, 8);
            memcpy(row + right, OUTLINE_RUN.b, 8);
        }
    } else {
        const size_t right = size_t(w - 1) * 4;
        for (; row < last; row += stride) {
            store_pixel(row, OUTLINE_PIXEL);
            store_pixel(row + right, OUTLINE_PIXEL);
        }
    }
}

// A frame whose columns lie wholly inside the writable rectangle: `w` x `h`
// pixels from p, w and h at least 2 (at least 4 for two rings). Two rings
// are rows 0, 1, h - 2 and h - 1 whole and the sides of the rows between
// them; one ring is rows 0 and h - 1 and the sides between.
void draw_frame(uint8_t *p, size_t stride, int64_t w, int64_t h, bool two_rings) {
    const uint64_t n = uint64_t(w);
    fill_pixels(p, n, OUTLINE_RUN);
    fill_pixels(p + size_t(h - 1) * stride, n, OUTLINE_RUN);
    if (two_rings) {
        fill_pixels(p + stride, n, OUTLINE_RUN);
        fill_pixels(p + size_t(h - 2) * stride, n, OUTLINE_RUN);
        frame_sides(p, stride, w, 2, h - 2, true);
    } else {
        frame_sides(p, stride, w, 1, h - 1, false);
    }
}

// The same frame's rows [y0, y1) alone, for a band that cuts it across;
// out of line, since only bands need it.
__attribute__((noinline)) void draw_frame_rows(uint8_t *p, size_t stride, int64_t w, int64_t h,
                                               bool two_rings, int64_t y0, int64_t y1) {
    // The whole rows at the top, [0, ring), and at the bottom,
    // [h - ring, h), which never overlap: h is at least 2 * ring.
    const int64_t ring = two_rings ? 2 : 1;
    for (int64_t y = y0; y < ring && y < y1; ++y)
        fill_pixels(p + size_t(y) * stride, uint64_t(w), OUTLINE_RUN);
    for (int64_t y = h - ring > y0 ? h - ring : y0; y < y1; ++y)
        fill_pixels(p + size_t(y) * stride, uint64_t(w), OUTLINE_RUN);
    const int64_t first = ring > y0 ? ring : y0, end = h - ring < y1 ? h - ring : y1;
    if (first < end) frame_sides(p, stride, w, first, end, two_rings);
}

}  // namespace

const double (&CHANNEL_FACTOR)[256] = CHANNEL.v;
const double (&TINT_FACTOR)[256] = TINT.v;

void Canvas::fill_run(int64_t y, int64_t first, int64_t last) const {
    if (y < clip_y0 || y >= clip_y1) return;
    if (first < clip_x0) first = clip_x0;
    if (last >= clip_x1) last = clip_x1 - 1;
    if (last < first) return;
    fill_pixels(row(y) + first * 4, uint64_t(last - first + 1), OUTLINE_RUN);
}

namespace {

// A frame cut by the writable rectangle's sides: ring by ring, each run and
// side clipped. Out of line, as the cut-across one is, so that the loop
// over the frames stays small.
__attribute__((noinline)) void draw_clipped_frame(const Canvas &canvas, Span cols, Span rows,
                                                  int rings) {
    const size_t stride = size_t(canvas.width) * 4;
    for (int k = 0; k < rings; ++k) {
        const int64_t l = cols.first + k, r = cols.last - k;
        if (r <= l) break;
        const int64_t t = rows.first + k, b = rows.last - k;
        if (b <= t) break;
        canvas.fill_run(t, l, r);
        canvas.fill_run(b, l, r);
        // The sides between: the guard is decided once per column, since
        // every row in [y_begin, y_end) is inside the clip rectangle.
        const int64_t y_begin = t + 1 > canvas.clip_y0 ? t + 1 : canvas.clip_y0;
        const int64_t y_end = b < canvas.clip_y1 ? b : canvas.clip_y1;
        if (y_begin >= y_end) continue;
        // l and r lie on the canvas (the span rules clamp them), so these
        // pointers are valid; the clip rectangle decides the writes.
        const bool left_in = l >= canvas.clip_x0 && l < canvas.clip_x1;
        const bool right_in = r >= canvas.clip_x0 && r < canvas.clip_x1;
        uint8_t *left = canvas.row(y_begin) + l * 4;
        uint8_t *right = canvas.row(y_begin) + r * 4;
        for (int64_t y = y_begin; y < y_end; ++y, left += stride, right += stride) {
            if (left_in) store_pixel(left, OUTLINE_PIXEL);
            if (right_in) store_pixel(right, OUTLINE_PIXEL);
        }
    }
}

void draw_outlines(const Canvas &canvas, const tamrix_outline *outlines, int32_t count) {
    const double width = double(canvas.width);
    const double height = double(canvas.height);
    const size_t stride = size_t(canvas.width) * 4;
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
        if (cols.first >= canvas.clip_x0 && cols.last < canvas.clip_x1) {
            // Ring 1 fits when it has two columns and two rows of its own.
            const int64_t w = cols.last - cols.first + 1, h = rows.last - rows.first + 1;
            const bool two = rings == 2 && w >= 4 && h >= 4;
            uint8_t *const p = canvas.row(rows.first) + cols.first * 4;
            if (rows.first >= canvas.clip_y0 && rows.last < canvas.clip_y1) {
                draw_frame(p, stride, w, h, two);
            } else {
                // Cut across by a band: its rows only.
                const int64_t y0 = canvas.clip_y0 - rows.first, y1 = canvas.clip_y1 - rows.first;
                draw_frame_rows(p, stride, w, h, two, y0 > 0 ? y0 : 0, y1 < h ? y1 : h);
            }
            continue;
        }
        draw_clipped_frame(canvas, cols, rows, rings);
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
            fill_canvas(canvas.row(region_y), uint64_t(region_width) * uint64_t(region_height));
        } else {
            for (int64_t y = canvas.clip_y0; y < canvas.clip_y1; ++y)
                fill_canvas(canvas.row(y) + canvas.clip_x0 * 4, uint64_t(region_width));
        }
    }
    if (a.show_outlines != 0 && a.outline_count > 0 && a.outlines != nullptr)
        draw_outlines(canvas, a.outlines, a.outline_count);
    if (a.tile_count > 0 && a.tiles != nullptr)
        KERNELS[kernel]->stream(canvas, a.tiles, a.tile_count, a.ambient);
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
