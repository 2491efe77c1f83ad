// SPDX-License-Identifier: MIT
// Cushion shading: worked values, through every kernel the processor has.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "tamrix_test/kernel_test.h"
#include "tamrix_test/records.h"

using namespace tamrix_test;

namespace {

const double NaN = std::numeric_limits<double>::quiet_NaN();
const double INF = std::numeric_limits<double>::infinity();

class Shading : public KernelTest {};
TAMRIX_FOR_EACH_KERNEL(Shading);

Pixel one_pixel(tamrix::KernelId k, const tamrix_tile &t, double ambient) {
    Scene s;
    s.tiles = {t};
    s.ambient = ambient;
    Image img(1, 1);
    EXPECT_TRUE(render(s, img, k));
    return img.at(0, 0);
}

TEST_P(Shading, FlatPixelWorkedValues) {
    struct Case {
        uint8_t r, g, b;
        double ambient;
        Pixel want;
    } cases[] = {
        {200, 100, 50, 0.2, {231, 131, 81, 255}},
        {0, 0, 0, 0.0, {31, 31, 31, 255}},  // the highlight alone
        {255, 255, 255, 0.2, {255, 255, 255, 255}},
        {128, 128, 128, 0.0, {154, 154, 154, 255}},
        {128, 128, 128, 1.0, {178, 178, 178, 255}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(one_pixel(kernel(), tile(0, 0, 1, 1, c.r, c.g, c.b), c.ambient), c.want)
            << int(c.r) << " at ambient " << c.ambient;
}

TEST_P(Shading, SlopedRowOfFive) {
    Scene s;
    s.tiles = {tile(0, 0, 5, 1, 128, 128, 128, -0.1, 0.5, 0, 0)};
    s.ambient = 0.1;
    Image img(5, 1);
    ASSERT_TRUE(render(s, img, kernel()));
    const uint8_t want[] = {163, 194, 181, 130, 95};
    for (int x = 0; x < 5; ++x) {
        const Pixel p = img.at(x, 0);
        EXPECT_EQ(p, (Pixel{want[x], want[x], want[x], 255})) << "column " << x;
    }
}

TEST_P(Shading, NonFiniteOrOverflowingSlopesFallBackToAmbient) {
    // A NaN normal or an all-zero normal leaves c * ambient.
    const tamrix_tile cases[] = {
        tile(0, 0, 1, 1, 200, 100, 50, 0, INF, 0, 0),
        tile(0, 0, 1, 1, 200, 100, 50, 0, -INF, 0, 0),
        tile(0, 0, 1, 1, 200, 100, 50, 0, 0, 0, NaN),
        tile(0, 0, 1, 1, 200, 100, 50, 0, 1e200, 0, 1e200),
        tile(0, 0, 1, 1, 200, 100, 50, NaN, 0, 0, 0),
    };
    for (const tamrix_tile &t : cases)
        EXPECT_EQ(one_pixel(kernel(), t, 0.5), (Pixel{100, 50, 25, 255}))
            << t.quad_x << " " << t.lin_x << " " << t.lin_y;
}

TEST_P(Shading, NonFiniteAmbientZeroesTheChannels) {
    for (double ambient : {NaN, INF, -INF})
        EXPECT_EQ(one_pixel(kernel(), tile(0, 0, 1, 1, 200, 100, 50), ambient),
                  (Pixel{0, 0, 0, 255}))
            << ambient;
}

TEST_P(Shading, AmbientIsNotClamped) {
    // With a NaN normal the channels are c * ambient exactly: a negative
    // ambient gives black, a large one saturates, in between it scales.
    const tamrix_tile t = tile(0, 0, 1, 1, 200, 100, 40, 0, INF, 0, 0);
    EXPECT_EQ(one_pixel(kernel(), t, -5.0), (Pixel{0, 0, 0, 255}));
    EXPECT_EQ(one_pixel(kernel(), t, 5.0), (Pixel{255, 255, 200, 255}));
    EXPECT_EQ(one_pixel(kernel(), t, 2.0), (Pixel{255, 200, 80, 255}));
}

TEST_P(Shading, DependsOnAbsoluteCanvasPosition) {
    // One surface cut into differently placed tiles gives the same bytes as
    // a single tile covering everything.
    Scene whole, parts;
    const double qx = -0.01, lx = 0.2, qy = -0.02, ly = 0.3;
    whole.tiles = {tile(0, 0, 12, 9, 90, 160, 220, qx, lx, qy, ly)};
    parts.tiles = {tile(0, 0, 5, 9, 90, 160, 220, qx, lx, qy, ly),
                   tile(5, 0, 12, 4, 90, 160, 220, qx, lx, qy, ly),
                   tile(5, 4, 12, 9, 90, 160, 220, qx, lx, qy, ly)};
    Image a(12, 9), b(12, 9);
    ASSERT_TRUE(render(whole, a, kernel()));
    ASSERT_TRUE(render(parts, b, kernel()));
    EXPECT_EQ(a.bytes, b.bytes);
}

TEST_P(Shading, DomeHighlightSitsUpAndLeftOfCentre) {
    // Dome centred at (20, 20): the brightest pixel is above-left of it.
    Scene s;
    s.tiles = {tile(0, 0, 41, 41, 120, 120, 120, -0.01, 0.4, -0.01, 0.4)};
    Image img(41, 41);
    ASSERT_TRUE(render(s, img, kernel()));
    int best = -1, bx = 0, by = 0;
    for (int y = 0; y < 41; ++y)
        for (int x = 0; x < 41; ++x)
            if (img.at(x, y)[0] > best) best = img.at(x, y)[0], bx = x, by = y;
    EXPECT_LT(bx, 20);
    EXPECT_LT(by, 20);
}

TEST(ShadingTable, ChannelFactorsEqualRuntimeDivision) {
    // The tile pass takes colour / 255 and the highlight's tint from tables
    // built at compile time; they must equal the operations done at run
    // time, bit for bit.
    for (int i = 0; i < 256; ++i) {
        volatile double v = i, scale = tamrix::TINT_SCALE, base = tamrix::TINT_BASE;
        const double want = v / 255.0;
        EXPECT_EQ(std::memcmp(&want, &tamrix::CHANNEL_FACTOR[i], sizeof want), 0) << i;
        const double c = want, product = c * scale, tint = product + base;
        EXPECT_EQ(std::memcmp(&tint, &tamrix::TINT_FACTOR[i], sizeof tint), 0) << i;
    }
}

}  // namespace
