// SPDX-License-Identifier: MIT
// Small builders shared by the test files.
#ifndef TAMRIX_TESTS_TEST_UTIL_H
#define TAMRIX_TESTS_TEST_UTIL_H

#include <array>
#include <cstdint>
#include <vector>

#include "internal.h"
#include "tamrix_renderer.h"

namespace testutil {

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

// Every kernel this processor can run, the reference first.
inline std::vector<tamrix::KernelId> supported_kernels() {
    std::vector<tamrix::KernelId> ids;
    for (int k = 0; k < tamrix::KERNEL_COUNT; ++k)
        if (tamrix::kernel_supported(tamrix::KernelId(k))) ids.push_back(tamrix::KernelId(k));
    return ids;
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

struct Scene {
    std::vector<tamrix_tile> tiles;
    std::vector<tamrix_outline> outlines;
    double ambient = 0.2;
    int32_t show_outlines = 1;

    tamrix::RenderArgs args(Image &img) const {
        return tamrix::RenderArgs{tiles.empty() ? nullptr : tiles.data(),
                                  int32_t(tiles.size()),
                                  outlines.empty() ? nullptr : outlines.data(),
                                  int32_t(outlines.size()),
                                  img.width,
                                  img.height,
                                  ambient,
                                  show_outlines,
                                  img.bytes.data(),
                                  img.bytes.size()};
    }
};

// Renders a whole scene through one kernel; false if refused.
inline bool render(const Scene &s, Image &img, tamrix::KernelId k = tamrix::KERNEL_C,
                   bool fill = true) {
    return tamrix::render(s.args(img), fill, k);
}

}  // namespace testutil

#endif
