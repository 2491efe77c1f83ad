// SPDX-License-Identifier: MIT
// The records and the scene type that tests, the benchmark and the fuzz
// checks share, with an image to read pixels back from.
#ifndef TAMRIX_TEST_RECORDS_H
#define TAMRIX_TEST_RECORDS_H

#include <math.h>
#include <stddef.h>
#include <stdint.h>

#include <array>
#include <vector>

#include "internal.h"
#include "tamrix_renderer.h"

namespace tamrix_test {

using Pixel = std::array<uint8_t, 4>;

constexpr Pixel BACKGROUND = {0x2E, 0x1A, 0x1A, 0xFF};
constexpr Pixel FRAME = {0x0F, 0x0F, 0x1A, 0xFF};

inline tamrix_tile tile(double x0, double y0, double x1, double y1, uint8_t r, uint8_t g, uint8_t b,
                        double qx = 0, double lx = 0, double qy = 0, double ly = 0) {
    tamrix_tile t{};
    t.x0 = x0;
    t.y0 = y0;
    t.x1 = x1;
    t.y1 = y1;
    t.quad_x = qx;
    t.lin_x = lx;
    t.quad_y = qy;
    t.lin_y = ly;
    t.color[0] = r;
    t.color[1] = g;
    t.color[2] = b;
    return t;
}

inline tamrix_outline outline(double x0, double y0, double x1, double y1, int32_t level) {
    tamrix_outline o{};
    o.x0 = x0;
    o.y0 = y0;
    o.x1 = x1;
    o.y1 = y1;
    o.level = level;
    return o;
}

// The edge conversion the span rules are defined by: NaN gives 0,
// otherwise clamp to the int32 range and truncate toward zero.
inline int32_t edge_to_int(double v) {
    if (v != v) return 0;
    if (v <= -2147483648.0) return INT32_MIN;
    if (v >= 2147483647.0) return INT32_MAX;
    return int32_t(v);
}

// The span rules exactly as stated, with libm's ceil, floor, fmax and fmin.
inline tamrix::Span reference_tile_span(double lo, double hi, double limit) {
    return tamrix::Span{edge_to_int(fmax(ceil(lo), 0.0)),
                        int64_t(edge_to_int(fmin(floor(hi), limit))) - 1};
}
inline tamrix::Span reference_outline_span(double lo, double hi, double limit) {
    return tamrix::Span{edge_to_int(fmax(lo, 0.0)),
                        int64_t(edge_to_int(floor(fmin(hi, limit)))) - 1};
}

// A canvas-sized image with a helper to read pixels back.
struct Image {
    int32_t width, height;
    std::vector<uint8_t> bytes;

    Image(int32_t w, int32_t h, uint8_t fill = 0)
        : width(w), height(h), bytes(size_t(w) * size_t(h) * 4, fill) {}

    Pixel at(int x, int y) const {
        const uint8_t *p = &bytes[(size_t(y) * size_t(width) + size_t(x)) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
    int count(const Pixel &p) const {
        int n = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) n += at(x, y) == p;
        return n;
    }
};

// One render call's records and settings. width and height are the canvas
// the scene was made for; records drawn on an Image take the image's.
struct Scene {
    std::vector<tamrix_tile> tiles;
    std::vector<tamrix_outline> outlines;
    int32_t width = 0;
    int32_t height = 0;
    double ambient = 0.2;
    int32_t show_outlines = 1;

    size_t canvas_bytes() const { return size_t(width) * size_t(height) * 4; }

    // The call on `len` bytes at `pixels`, with the scene's own canvas.
    tamrix::RenderArgs args(uint8_t *pixels, uint64_t len) const {
        return tamrix::RenderArgs{tiles.empty() ? nullptr : tiles.data(),
                                  int32_t(tiles.size()),
                                  outlines.empty() ? nullptr : outlines.data(),
                                  int32_t(outlines.size()),
                                  width,
                                  height,
                                  ambient,
                                  show_outlines,
                                  pixels,
                                  len};
    }
    tamrix::RenderArgs args(uint8_t *pixels) const { return args(pixels, canvas_bytes()); }

    // The call on the image's canvas.
    tamrix::RenderArgs args(Image &img) const {
        tamrix::RenderArgs a = args(img.bytes.data(), img.bytes.size());
        a.width = img.width;
        a.height = img.height;
        return a;
    }
};

// Renders a whole scene through one kernel; false if refused.
inline bool render(const Scene &s, Image &img, tamrix::KernelId k = tamrix::REFERENCE_KERNEL,
                   bool fill = true) {
    return tamrix::render(s.args(img), fill, k);
}

// FNV-1a, 64 bits, continued from `h`.
inline uint64_t fnv1a(const uint8_t *p, size_t n, uint64_t h = 0xCBF29CE484222325ull) {
    for (size_t i = 0; i < n; ++i) {
        h ^= p[i];
        h *= 0x100000001B3ull;
    }
    return h;
}

}  // namespace tamrix_test

#endif
