// SPDX-License-Identifier: MIT
// Edge conversion and the two span rules, checked directly and against
// the formulas as stated.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "tamrix_test/random.h"
#include "tamrix_test/records.h"

using tamrix::Span;

namespace {

const double NaN = std::numeric_limits<double>::quiet_NaN();
const double INF = std::numeric_limits<double>::infinity();
// Held in 64 bits because the expected spans go down to I32_MIN - 1, the exclusive high edge less
// one, which int32 cannot hold.
constexpr int64_t I32_MIN = -2147483648LL;
constexpr int64_t I32_MAX = 2147483647LL;

// Values are cut toward zero, NaN becomes 0, and anything outside int32 takes the nearest limit. A
// plain C++ cast is undefined for NaN and out-of-range values, so these results have to be made
// explicitly. The rows on both sides of each limit pin where saturation starts: 2147483647.5 still
// truncates, 2147483648.0 saturates.
TEST(EdgeToInt, DefinedForEveryInput) {
    struct Case {
        double v;
        int32_t want;
    } cases[] = {
        {NaN, 0},
        {-NaN, 0},
        {0.0, 0},
        {-0.0, 0},
        {0.9, 0},
        {-0.9, 0},
        {5e-324, 0},
        {2.5, 2},
        {-2.5, -2},
        {2147483646.9, 2147483646},
        {2147483647.0, 2147483647},
        {2147483647.5, 2147483647},
        {2147483648.0, 2147483647},
        {1e300, 2147483647},
        {INF, 2147483647},
        {-2147483648.0, -2147483647 - 1},
        {-2147483648.9, -2147483647 - 1},
        {-2147483649.0, -2147483647 - 1},
        {-1e300, -2147483647 - 1},
        {-INF, -2147483647 - 1},
    };
    for (const Case &c : cases) EXPECT_EQ(tamrix_test::edge_to_int(c.v), c.want) << c.v;
}

// Spans are inclusive, and a last below first means empty. Both rules floor hi and subtract one;
// they differ in lo, which the tile rule rounds up and the outline rule down. For 1.5 to 2.5 the
// tile gets 2..1, which is empty, and the outline gets 1..1. A NaN lo counts as 0 and a NaN hi as
// the limit.
struct SpanCase {
    double lo, hi;
    Span tile, outline;
};

// Canvas 10 wide. The first nine rows are the documented behaviour of the
// two rules; the rest push the edges to the int32 boundaries.
const SpanCase SPAN_CASES[] = {
    {2.0, 5.0, {2, 4}, {2, 4}},
    {1.2, 5.7, {2, 4}, {1, 4}},
    {1.5, 2.5, {2, 1}, {1, 1}},
    {-3.5, 4.0, {0, 3}, {0, 3}},
    {8.0, 50.0, {8, 9}, {8, 9}},
    {NaN, 4.0, {0, 3}, {0, 3}},
    {2.0, NaN, {2, 9}, {2, 9}},
    {INF, 5.0, {I32_MAX, 4}, {I32_MAX, 4}},
    {2.0, -INF, {2, I32_MIN - 1}, {2, I32_MIN - 1}},
    {NaN, NaN, {0, 9}, {0, 9}},
    {-INF, INF, {0, 9}, {0, 9}},
    {-0.0, 0.5, {0, -1}, {0, -1}},
    {0.0, 1.0, {0, 0}, {0, 0}},
    {9.5, 10.0, {10, 9}, {9, 9}},
    {2147483647.5, 5.0, {I32_MAX, 4}, {I32_MAX, 4}},
    {1e300, -1e300, {I32_MAX, I32_MIN - 1}, {I32_MAX, I32_MIN - 1}},
    {2.0, -2147483648.0, {2, I32_MIN - 1}, {2, I32_MIN - 1}},
    {2.0, -2147483647.5, {2, I32_MIN - 1}, {2, I32_MIN - 1}},
    {2.0, 0.999, {2, -1}, {2, -1}},
    {-1e-310, 3.0, {0, 2}, {0, 2}},
};

TEST(Spans, TileRule) {
    // Both ends are compared for empty spans as well, so the exact values of a rejected span are
    // pinned too.
    for (const SpanCase &c : SPAN_CASES) {
        const Span s = tamrix::tile_span(c.lo, c.hi, 10.0);
        EXPECT_EQ(s.first, c.tile.first) << c.lo << ", " << c.hi;
        EXPECT_EQ(s.last, c.tile.last) << c.lo << ", " << c.hi;
    }
}

TEST(Spans, OutlineRule) {
    for (const SpanCase &c : SPAN_CASES) {
        // Three rows of the table tell this rule from the tile rule: those whose lo is 1.2, 1.5
        // and 9.5. With lo 9.5 and hi 10 the outline keeps column 9 while the tile is empty.
        const Span s = tamrix::outline_span(c.lo, c.hi, 10.0);
        EXPECT_EQ(s.first, c.outline.first) << c.lo << ", " << c.hi;
        EXPECT_EQ(s.last, c.outline.last) << c.lo << ", " << c.hi;
    }
}

TEST(Spans, NonEmptySpansLieOnTheCanvas) {
    // With limit 7 the last valid index is 6. The edges sit on, just inside and far beyond both
    // ends; lo 6.5 with hi 7 gives an empty tile span but outline span 6..6.
    const double edges[] = {NaN, -INF, -1e300, -2147483649.0, -1.5, -0.0, 0.0,   0.25,
                            0.5, 1.0,  6.5,    6.999,         7.0,  7.5,  1e300, INF};
    for (double lo : edges)
        for (double hi : edges)
            for (Span s : {tamrix::tile_span(lo, hi, 7.0), tamrix::outline_span(lo, hi, 7.0)}) {
                // Empty spans are left out because their ends may lie far off the canvas, such as
                // a first of 2147483647.
                if (s.empty()) continue;
                EXPECT_GE(s.first, 0) << lo << ", " << hi;
                EXPECT_LE(s.last, 6) << lo << ", " << hi;
            }
}

TEST(Spans, MatchTheLibmFormulas) {
    // The inline rules against libm's ceil, floor, fmax and fmin on hostile
    // values, the int32 boundaries and their neighbours, quarter steps and
    // random edges, for several limits.
    std::vector<double> edges(std::begin(tamrix_test::HOSTILE_VALUES),
                              std::end(tamrix_test::HOSTILE_VALUES));
    for (double v : {2147483647.0, -2147483648.0, 2147483646.0, -2147483647.0, 10.0, 0.0, 1.0}) {
        // One representable step to either side of each value, where a wrong comparison or
        // rounding would first show.
        edges.push_back(nextafter(v, INF));
        edges.push_back(nextafter(v, -INF));
    }
    // 0.25 is exact in binary, so the steps land precisely on integers and halves, and they cross
    // the limits 1 and 10 from both sides.
    for (double v = -4; v <= 14; v += 0.25) edges.push_back(v);
    tamrix_test::Random rng(11);
    for (int i = 0; i < 200; ++i) edges.push_back(rng.any(-3e9, 3e9));
    // The largest limit equals the int32 maximum, so clamping to the limit and saturation meet at
    // the same value.
    for (double limit : {1.0, 10.0, 1000.0, 2147483647.0})
        for (double lo : edges)
            for (double hi : edges) {
                const Span t = tamrix::tile_span(lo, hi, limit),
                           rt = tamrix_test::reference_tile_span(lo, hi, limit);
                const Span o = tamrix::outline_span(lo, hi, limit),
                           ro = tamrix_test::reference_outline_span(lo, hi, limit);
                // ASSERT ends the test at the first mismatch; with hundreds of edges paired with
                // each other, one fault could otherwise print thousands of lines.
                ASSERT_TRUE(t.first == rt.first && t.last == rt.last)
                    << "tile_span(" << lo << ", " << hi << ", " << limit << ")";
                ASSERT_TRUE(o.first == ro.first && o.last == ro.last)
                    << "outline_span(" << lo << ", " << hi << ", " << limit << ")";
            }
}

TEST(Canvas, OneByOneCanvasWritesOnlyItsPixel) {
    // Records reaching one pixel past every side of a 1 x 1 canvas write
    // pixel (0, 0) and nothing around it.
    uint8_t buf[12];
    memset(buf, 0x77, sizeof buf);
    const tamrix_tile tiles[] = {tamrix_test::tile(-1, -1, 2, 2, 1, 2, 3),
                                 tamrix_test::tile(-1, 0, 0, 1, 1, 2, 3),
                                 tamrix_test::tile(1, 0, 2, 1, 1, 2, 3)};
    const tamrix_outline outlines[] = {tamrix_test::outline(-1, -1, 2, 2, 0)};
    // The length passed is 4, the exact size of the one pixel, so the guard bytes lie outside the
    // buffer the call is told about.
    ASSERT_TRUE(tamrix_render_overlay(tiles, 3, outlines, 1, 1, 1, 0.2, 1, buf + 4, 4));
    for (int i : {0, 1, 2, 3, 8, 9, 10, 11}) EXPECT_EQ(buf[i], 0x77) << i;
    // Alpha becomes 0xFF, which differs from the 0x77 fill and proves that the pixel was written.
    EXPECT_EQ(buf[7], 0xFF);
}

TEST(Canvas, FillRunIsCutToTheClipRectangle) {
    tamrix_test::Image img(6, 3);
    // Writable: columns 1..4 of row 1 only.
    const tamrix::Canvas c{img.bytes.data(), 6, 3, 1, 1, 5, 2};
    // The first argument is the row. Rows 0 and 2 exist in the image but lie outside the clip, so
    // these runs must vanish; the third is cut from -100..100 to columns 1..4.
    c.fill_run(0, 0, 5);
    c.fill_run(2, 0, 5);
    c.fill_run(1, -100, 100);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 6; ++x) {
            // Four of the 18 pixels are expected to be FRAME. Column 5 is inside the image but
            // past the clip's exclusive right edge, so it stays zero.
            const bool inside = y == 1 && x >= 1 && x <= 4;
            EXPECT_EQ(img.at(x, y), inside ? tamrix_test::FRAME : tamrix_test::Pixel{})
                << x << "," << y;
        }
}

}  // namespace
