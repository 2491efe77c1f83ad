// SPDX-License-Identifier: MIT
// Hostile records on canvases that sit between inaccessible pages: any write
// outside the canvas faults the test.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <limits>
#include <random>

#include "guarded_buffer.h"
#include "test_util.h"

using namespace testutil;

namespace {

const double NaN = std::numeric_limits<double>::quiet_NaN();
const double INF = std::numeric_limits<double>::infinity();

const double HOSTILE[] = {
    NaN,           -NaN,         INF,          -INF,         0.0,           -0.0,
    5e-324,        -5e-324,      DBL_MIN,      DBL_MAX,      -DBL_MAX,      1e300,
    -1e300,        2147483647.0, 2147483647.5, 2147483648.0, -2147483648.0, -2147483648.5,
    -2147483649.0, 4294967296.0, 0.5,          1.0,          2.5,           -1.5,
    7.0,           12.75,        31.0,         64.0,         1e-12,         -1e-12,
    3.0,           9.5};

struct Hostile {
    std::mt19937_64 rng{12345};
    double value() {
        // Mostly table values, sometimes any bit pattern at all.
        if (rng() % 8 == 0) {
            uint64_t bits = rng();
            double d;
            std::memcpy(&d, &bits, sizeof d);
            return d;
        }
        return HOSTILE[rng() % (sizeof HOSTILE / sizeof HOSTILE[0])];
    }
    tamrix_tile tile() {
        tamrix_tile t =
            testutil::tile(value(), value(), value(), value(), uint8_t(rng()), uint8_t(rng()),
                           uint8_t(rng()), value(), value(), value(), value());
        return t;
    }
    tamrix_outline outline() {
        const int32_t levels[] = {std::numeric_limits<int32_t>::min(), -1, 0, 1, 2, 3,
                                  std::numeric_limits<int32_t>::max()};
        return testutil::outline(value(), value(), value(), value(), levels[rng() % 7]);
    }
};

void render_all_ways(int32_t w, int32_t h, uint8_t *pixels, uint64_t len) {
    Hostile gen;
    std::vector<tamrix_tile> tiles(300);
    std::vector<tamrix_outline> outlines(300);
    for (auto &t : tiles) t = gen.tile();
    for (auto &o : outlines) o = gen.outline();
    for (tamrix::KernelId k : supported_kernels()) {
        const tamrix::RenderArgs a{tiles.data(),
                                   int32_t(tiles.size()),
                                   outlines.data(),
                                   int32_t(outlines.size()),
                                   w,
                                   h,
                                   gen.value(),
                                   1,
                                   pixels,
                                   len};
        EXPECT_TRUE(tamrix::render(a, true, k)) << tamrix::kernel_name(k);
        EXPECT_TRUE(tamrix::render(a, false, k)) << tamrix::kernel_name(k);
        EXPECT_TRUE(tamrix::render(a, false, w / 3, h / 2, w - w / 3, h - h / 2, k));
    }
    EXPECT_TRUE(tamrix_render_scene(tiles.data(), int32_t(tiles.size()), outlines.data(),
                                    int32_t(outlines.size()), w, h, 0.2, -1, pixels, len));
}

TEST(GuardPages, CanvasBetweenInaccessiblePages) {
    // 64 x 64 x 4 bytes is whole pages: the canvas starts right after one
    // guard page and ends right before the other.
    const size_t page = GuardedBuffer::page_size();
    const int32_t w = 64, h = int32_t(page / 64);
    GuardedBuffer buf(size_t(w) * size_t(h) * 4);
    ASSERT_NE(buf.data(), nullptr);
    ASSERT_TRUE(buf.starts_at_guard());
    render_all_ways(w, h, buf.data(), buf.size());
}

TEST(GuardPages, OddCanvasesEndingAtAPage) {
    const int32_t sizes[][2] = {{1, 1}, {1, 17}, {17, 1}, {13, 7}, {3, 2}, {31, 5}};
    for (const auto &wh : sizes) {
        GuardedBuffer buf(size_t(wh[0]) * size_t(wh[1]) * 4);
        ASSERT_NE(buf.data(), nullptr);
        render_all_ways(wh[0], wh[1], buf.data(), buf.size());
    }
}

}  // namespace
