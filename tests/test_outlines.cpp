// SPDX-License-Identifier: MIT
// Outline frames: thickness, fitting rings, rounding and cutting to the
// canvas.
#include <gtest/gtest.h>

#include <limits>
#include <set>
#include <utility>

#include "tamrix_test/records.h"

using namespace tamrix_test;

namespace {

// Draws outlines alone over a zeroed buffer, so every frame pixel stands out.
Image frames(const std::vector<tamrix_outline> &outlines, int w = 10, int h = 10) {
    Scene s;
    s.outlines = outlines;
    Image img(w, h);
    // The last argument selects the overlay call, which leaves pixels no record touches as they
    // were, so zeros mean "not drawn" to frame_pixels.
    EXPECT_TRUE(render(s, img, tamrix::REFERENCE_KERNEL, false));
    return img;
}

// Each pixel must be FRAME or still zero. A stray value fails the test but the scan goes on, so
// one run lists every bad pixel as well as returning the set.
std::set<std::pair<int, int>> frame_pixels(const Image &img) {
    std::set<std::pair<int, int>> out;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            const Pixel p = img.at(x, y);
            if (p == FRAME) {
                out.insert({x, y});
            } else {
                EXPECT_EQ(p, Pixel{}) << "stray byte at " << x << "," << y;
            }
        }
    return out;
}

// The frame of an inclusive rectangle, `rings` pixels thick.
std::set<std::pair<int, int>> ring_set(int l, int t, int r, int b, int rings) {
    std::set<std::pair<int, int>> out;
    for (int y = t; y <= b; ++y)
        for (int x = l; x <= r; ++x) {
            // d is the distance to the nearest side, 0 on the border itself. In a 4 x 4 rectangle
            // d is at most 1, so two rings take all 16 pixels and one ring takes 12. An inverted
            // rectangle gives an empty set.
            const int d = std::min(std::min(x - l, r - x), std::min(y - t, b - y));
            if (d < rings) out.insert({x, y});
        }
    return out;
}

// Two rings need a level below 2 and both sides of at least 4: 6 x 6 then gives 36 - 16 + 12 = 32
// pixels, against 20 for one ring. A side of 1 draws nothing, and the extreme levels follow the
// same rule as -1 and 5.
TEST(Outlines, FrameSizesAndLevels) {
    struct Case {
        int w, h, level;
        size_t pixels;
    } cases[] = {
        {1, 5, 0, 0},
        {2, 2, 0, 4},
        {3, 3, 0, 8},
        {4, 4, 0, 16},
        {4, 4, 2, 12},
        {5, 3, 1, 12},
        {6, 6, -1, 32},
        {6, 6, 5, 20},
        {6, 6, std::numeric_limits<int32_t>::min(), 32},
        {6, 6, std::numeric_limits<int32_t>::max(), 20},
        {5, 1, 0, 0},
    };
    for (const Case &c : cases) {
        const Image img = frames({outline(0, 0, c.w, c.h, c.level)});
        const auto got = frame_pixels(img);
        EXPECT_EQ(got.size(), c.pixels) << c.w << "x" << c.h << " level " << c.level;
        // The empty cases stop at the count, because ring_set would still return pixels for them:
        // five for 1 x 5.
        if (c.pixels > 0) {
            const int rings = c.level < 2 && c.w >= 4 && c.h >= 4 ? 2 : 1;
            EXPECT_EQ(got, ring_set(0, 0, c.w - 1, c.h - 1, rings))
                << c.w << "x" << c.h << " level " << c.level;
        }
    }
}

TEST(Outlines, EveryWidthOfRunExactly) {
    // A frame's top and bottom rows are runs written in overlapping stores
    // of a size chosen by the run's length: every width up to past the
    // largest class and into the block loop, at an odd column, one ring and
    // two, touches its frame's pixels and no other.
    for (int w = 2; w <= 140; ++w)
        for (const int level : {0, 3}) {
            const Image img = frames({outline(3, 1, 3 + w, 6, level)}, 150, 8);
            const int rings = level < 2 && w >= 4 ? 2 : 1;
            ASSERT_EQ(frame_pixels(img), ring_set(3, 1, 2 + w, 5, rings))
                << w << " wide, level " << level;
        }
}

TEST(Outlines, FractionalEdgesRoundLowOutwardHighInward) {
    // Low edge 1.5 goes down to 1; high edge 4.5 goes down to 4 and is exclusive, so the last
    // pixel is 3.
    EXPECT_EQ(frame_pixels(frames({outline(1.5, 1.5, 4.5, 4.5, 3)})), ring_set(1, 1, 3, 3, 1));
}

TEST(Outlines, CutToTheCanvasAlongItsBorder) {
    // The rings follow the rectangle left after the cut: -5..3 becomes pixels 0..2, and the canvas
    // border gets a frame side although the outline's own side lies outside.
    EXPECT_EQ(frame_pixels(frames({outline(-5, -5, 3, 3, 2)})), ring_set(0, 0, 2, 2, 1));
    EXPECT_EQ(frame_pixels(frames({outline(2, 2, 20, 20, 2)})), ring_set(2, 2, 9, 9, 1));
    const double NaN = std::numeric_limits<double>::quiet_NaN();
    // A NaN low edge counts as 0 and a NaN high edge as the canvas limit, so the frame goes round
    // the whole canvas.
    EXPECT_EQ(frame_pixels(frames({outline(NaN, NaN, NaN, NaN, 0)})), ring_set(0, 0, 9, 9, 2));
    const double INF = std::numeric_limits<double>::infinity();
    EXPECT_EQ(frame_pixels(frames({outline(-INF, -INF, INF, INF, 7)})), ring_set(0, 0, 9, 9, 1));
}

TEST(Outlines, OffCanvasOrInvertedDrawNothing) {
    const double INF = std::numeric_limits<double>::infinity();
    // Each case leaves the last pixel before the first on some axis. For -8..0.9 the high edge
    // becomes 0 and the last pixel -1; edges beyond int32 saturate, so the pair near 3e9 starts at
    // 2147483647, far past column 9.
    const tamrix_outline cases[] = {
        outline(12, 0, 20, 5, 0),          outline(0, 12, 5, 20, 0),
        outline(-8, -8, 0.9, 5, 0),        outline(5, 5, 2, 8, 0),
        outline(INF, 0, 5, 5, 0),          outline(0, 0, -INF, -INF, 0),
        outline(-3e9, -3e9, -2.5e9, 5, 0), outline(2147483647.0, 0, 3e9, 5, 0),
    };
    for (const tamrix_outline &o : cases)
        EXPECT_TRUE(frame_pixels(frames({o})).empty()) << o.x0 << " " << o.y0;
}

// Level 0 allows two rings, but sides of 3 are below 4, so one ring of 8 pixels is drawn and the
// centre stays zero.
TEST(Outlines, CanvasSizedOutlineFramesTheBorder) {
    // A 3-wide rectangle on a canvas exactly that wide: the frame hugs all
    // four borders.
    EXPECT_EQ(frame_pixels(frames({outline(0, 0, 3, 3, 0)}, 3, 3)), ring_set(0, 0, 2, 2, 1));
}

}  // namespace
