// SPDX-License-Identifier: MIT
// How the tool cuts a picture into regions for its drawing threads.
#include "canvas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

TEST(DrawRegions, CoverThePictureInPiecesOfBoundedSize) {
    struct Case {
        int32_t w, h;
    };
    // Small, usual, square at the limit, and the extremes of shape at the
    // limit's pixel count, where rows of 64 once made a million calls of 64
    // pixels, or one call of 2^30.
    const Case cases[] = {{1, 1},       {3, 5},       {1920, 1080}, {32768, 32768}, {1 << 30, 1},
                          {1, 1 << 30}, {3000001, 3}, {5, 1 << 26}, {100000, 10000}};
    for (const Case &k : cases) {
        SCOPED_TRACE(std::to_string(k.w) + "x" + std::to_string(k.h));
        const std::vector<treemap::Region> regions = treemap::draw_regions(k.w, k.h);
        const uint64_t pixels = uint64_t(k.w) * uint64_t(k.h);
        // Row by row, each region starts where the one before it ended.
        int64_t x = 0, y = 0, band = 0;
        uint64_t covered = 0, largest = 0;
        for (const treemap::Region &r : regions) {
            ASSERT_EQ(r.x, x);
            ASSERT_EQ(r.y, y);
            ASSERT_GT(r.width, 0);
            ASSERT_GT(r.height, 0);
            if (x == 0) band = r.height;
            ASSERT_EQ(r.height, band);  // one band, one height
            ASSERT_LE(int64_t(r.x) + r.width, k.w);
            ASSERT_LE(int64_t(r.y) + r.height, k.h);
            const uint64_t n = uint64_t(r.width) * uint64_t(r.height);
            covered += n;
            largest = std::max(largest, n);
            x += r.width;
            if (x == k.w) x = 0, y += r.height;
        }
        EXPECT_EQ(y, k.h);
        EXPECT_EQ(covered, pixels);
        EXPECT_LE(largest, uint64_t(1) << 21);
        // Few enough calls: pieces of at least 2^17 pixels, save one at the
        // end of each band and the last band.
        EXPECT_LE(regions.size(), pixels / (uint64_t(1) << 17) + 2 * (uint64_t(k.w) >> 21) + 2);
    }
}

}  // namespace
