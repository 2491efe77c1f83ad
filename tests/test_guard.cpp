// SPDX-License-Identifier: MIT
// Hostile records on canvases that sit between inaccessible pages, and the
// background fill of every short length up to one: any write outside the
// canvas faults the test.
#include <gtest/gtest.h>
#include <string.h>

#include <limits>
#include <vector>

#include "tamrix_test/guarded_buffer.h"
#include "tamrix_test/kernel_test.h"
#include "tamrix_test/random.h"
#include "tamrix_test/records.h"

using namespace tamrix_test;

namespace {

// Every field a hostile value, sometimes any bit pattern at all.
double hostile_field(Random &rng) {
    return rng.below(8) == 0 ? rng.raw_double() : rng.hostile();
}

tamrix_tile hostile_tile(Random &rng) {
    const double x0 = hostile_field(rng), y0 = hostile_field(rng), x1 = hostile_field(rng),
                 y1 = hostile_field(rng);
    const uint8_t r = rng.byte(), g = rng.byte(), b = rng.byte();
    const double qx = hostile_field(rng), lx = hostile_field(rng), qy = hostile_field(rng),
                 ly = hostile_field(rng);
    return tile(x0, y0, x1, y1, r, g, b, qx, lx, qy, ly);
}

tamrix_outline hostile_outline(Random &rng) {
    const int32_t levels[] = {std::numeric_limits<int32_t>::min(), -1, 0, 1, 2, 3,
                              std::numeric_limits<int32_t>::max()};
    const double x0 = hostile_field(rng), y0 = hostile_field(rng), x1 = hostile_field(rng),
                 y1 = hostile_field(rng);
    return outline(x0, y0, x1, y1, levels[rng.below(7)]);
}

class GuardPages : public KernelTest {
   protected:
    // Hostile records drawn every way through this kernel, at a few hostile
    // ambients, and once through the exported entry point.
    void render_all_ways(int32_t w, int32_t h, uint8_t *pixels, uint64_t len) {
        Random rng(12345);
        std::vector<tamrix_tile> tiles(300);
        std::vector<tamrix_outline> outlines(300);
        for (auto &t : tiles) t = hostile_tile(rng);
        for (auto &o : outlines) o = hostile_outline(rng);
        for (int round = 0; round < 3; ++round) {
            const tamrix::RenderArgs a{tiles.data(),
                                       int32_t(tiles.size()),
                                       outlines.data(),
                                       int32_t(outlines.size()),
                                       w,
                                       h,
                                       hostile_field(rng),
                                       1,
                                       pixels,
                                       len};
            EXPECT_TRUE(tamrix::render(a, true, kernel()));
            EXPECT_TRUE(tamrix::render(a, false, kernel()));
            EXPECT_TRUE(tamrix::render(a, false, w / 3, h / 2, w - w / 3, h - h / 2, kernel()));
        }
        EXPECT_TRUE(tamrix_render_scene(tiles.data(), int32_t(tiles.size()), outlines.data(),
                                        int32_t(outlines.size()), w, h, 0.2, -1, pixels, len));
    }
};
TAMRIX_FOR_EACH_KERNEL(GuardPages);

TEST_P(GuardPages, CanvasBetweenInaccessiblePages) {
    // 64 x 64 x 4 bytes is whole pages: the canvas starts right after one
    // guard page and ends right before the other.
    const size_t page = GuardedBuffer::page_size();
    const int32_t w = 64, h = int32_t(page / 64);
    GuardedBuffer buf(size_t(w) * size_t(h) * 4);
    ASSERT_NE(buf.data(), nullptr);
    ASSERT_TRUE(buf.starts_at_guard());
    render_all_ways(w, h, buf.data(), buf.size());
}

TEST_P(GuardPages, OddCanvasesEndingAtAPage) {
    const int32_t sizes[][2] = {{1, 1}, {1, 17}, {17, 1}, {13, 7}, {3, 2}, {31, 5}};
    for (const auto &wh : sizes) {
        GuardedBuffer buf(size_t(wh[0]) * size_t(wh[1]) * 4);
        ASSERT_NE(buf.data(), nullptr);
        render_all_ways(wh[0], wh[1], buf.data(), buf.size());
    }
}

TEST(Fill, EveryLengthUpToTheGuard) {
    // Every run length the block and pair loops can leave, and the lengths
    // of both parities where long runs take the string store, ending at the
    // inaccessible page; nothing past width * height * 4 is touched.
    const int ranges[][2] = {{1, 80}, {250, 262}, {4093, 4099}};
    for (const auto &range : ranges)
        for (int pixels = range[0]; pixels <= range[1]; ++pixels) {
            GuardedBuffer buf(size_t(pixels) * 4);
            memset(buf.data(), 0, buf.size());
            ASSERT_TRUE(tamrix_render_scene(nullptr, 0, nullptr, 0, pixels, 1, 0.2, 0, buf.data(),
                                            buf.size()));
            for (int i = 0; i < pixels; ++i)
                ASSERT_EQ(memcmp(buf.data() + i * 4, "\x2E\x1A\x1A\xFF", 4), 0) << pixels;
        }
}

TEST(Fill, RegionRowsStopAtTheirEdges) {
    // A region narrower than the canvas is filled row by row: long rows of
    // odd and even widths, the pixels on either side and the last byte of
    // the buffer, at the guard page, left alone.
    const int32_t width = 600, height = 3;
    for (const int32_t region_width : {255, 256, 257, 300, 599}) {
        GuardedBuffer buf(size_t(width) * height * 4);
        memset(buf.data(), 0x77, buf.size());
        const int32_t x0 = width - region_width;
        ASSERT_TRUE(tamrix_render_scene_region(nullptr, 0, nullptr, 0, width, height, 0.2, 0,
                                               buf.data(), buf.size(), x0, 1, region_width, 2));
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) {
                const bool in = y >= 1 && x >= x0;
                ASSERT_EQ(memcmp(buf.data() + (size_t(y) * width + x) * 4,
                                 in ? "\x2E\x1A\x1A\xFF" : "\x77\x77\x77\x77", 4),
                          0)
                    << region_width << " at " << x << ", " << y;
            }
    }
}

}  // namespace
