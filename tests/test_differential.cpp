// SPDX-License-Identifier: MIT
// Differential tests: every vector kernel, and every fast path of the
// driver (the fill, the outline runs, clipping), must give the same bytes
// as the plain scalar code on every input, hostile values included.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <limits>
#include <map>
#include <memory>
#include <vector>

#include "internal.h"
#include "tamrix_test/guarded_buffer.h"
#include "tamrix_test/kernel_test.h"
#include "tamrix_test/random.h"
#include "tamrix_test/records.h"
#include "tamrix_test/scenes.h"

namespace {

using namespace tamrix;
using tamrix_test::GuardedBuffer;
using tamrix_test::HOSTILE_VALUES;
using tamrix_test::KernelTest;
using tamrix_test::Random;
using tamrix_test::reference_outline_span;
using tamrix_test::reference_tile_span;
using tamrix_test::Region;
using tamrix_test::Scene;

constexpr double INF = std::numeric_limits<double>::infinity();
constexpr double QNAN = std::numeric_limits<double>::quiet_NaN();
constexpr double DMIN = std::numeric_limits<double>::min();
constexpr double TINY = std::numeric_limits<double>::denorm_min();

TileShade shade_from(const double c[3], const double tint[3], double two_qx, double lin_x,
                     double ambient, double one_minus_ambient) {
    TileShade t;
    for (int k = 0; k < 3; ++k) {
        t.c[k] = c[k];
        t.tint[k] = tint[k];
    }
    t.two_qx = two_qx;
    t.lin_x = lin_x;
    t.ambient = ambient;
    t.one_minus_ambient = one_minus_ambient;
    return t;
}

// Rows of each width, kept for the whole run: mapping two guarded buffers
// per row checked would cost more than the checks.
GuardedBuffer &row_buffer(int64_t width, int which) {
    static std::map<std::pair<int64_t, int>, std::unique_ptr<GuardedBuffer>> cache;
    std::unique_ptr<GuardedBuffer> &b = cache[{width, which}];
    if (!b) b.reset(new GuardedBuffer(size_t(width) * 4));
    return *b;
}

// Runs `kernel` and the scalar kernel over columns [x0, x1) of a row that
// ends at an inaccessible page; bytes outside the range must stay as they
// were.
void expect_row_matches(KernelId k, const TileShade &t, double gy, double gy_sq, int64_t x0,
                        int64_t x1, int64_t width) {
    GuardedBuffer &got = row_buffer(width, 0), &want = row_buffer(width, 1);
    ASSERT_NE(got.data(), nullptr);
    memset(got.data(), 0xA5, got.size());
    memset(want.data(), 0xA5, want.size());
    KERNELS[k]->row(&t, gy, gy_sq, x0, x1, got.data());
    shade_row_C(&t, gy, gy_sq, x0, x1, want.data());
    if (memcmp(got.data(), want.data(), got.size()) == 0) return;
    for (int64_t x = 0; x < width; ++x) {
        if (memcmp(got.data() + x * 4, want.data() + x * 4, 4) == 0) continue;
        ADD_FAILURE() << "column " << x << " of [" << x0 << ", " << x1 << ") two_qx=" << t.two_qx
                      << " lin_x=" << t.lin_x << " gy=" << gy << " gy_sq=" << gy_sq
                      << " ambient=" << t.ambient << " 1-ambient=" << t.one_minus_ambient
                      << " c0=" << t.c[0] << " tint0=" << t.tint[0];
        return;
    }
}

// Each vector kernel's row function against the scalar one.
class RowKernels : public KernelTest {};
TAMRIX_FOR_EACH_VECTOR_KERNEL(RowKernels);

TEST_P(RowKernels, EveryWidthAndStartColumn) {
    // Widths 1 to 20 at every start column below 24: every tail length and
    // every lane position, with the last pixel next to the guard page.
    const double c[3] = {200 / 255.0, 100 / 255.0, 50 / 255.0};
    const double tint[3] = {c[0] * TINT_SCALE + TINT_BASE, c[1] * TINT_SCALE + TINT_BASE,
                            c[2] * TINT_SCALE + TINT_BASE};
    const TileShade t = shade_from(c, tint, -0.02, 0.3, 0.2, 0.8);
    for (int64_t start = 0; start < 24; ++start)
        for (int64_t w = 1; w <= 20; ++w) {
            expect_row_matches(kernel(), t, 0.1, 0.01, start, start + w, start + w);
            expect_row_matches(kernel(), t, 0.1, 0.01, start, start + w, start + w + 3);
        }
}

TEST_P(RowKernels, RowsOfEveryRemainderFromOddColumns) {
    // Row kernels take a row in pipeline steps of several groups, then the
    // groups left, then one last group overlapping the one before it:
    // every remainder of a step, short rows and long ones, from odd start
    // columns.
    const double c[3] = {10 / 255.0, 200 / 255.0, 90 / 255.0};
    const double tint[3] = {c[0] * TINT_SCALE + TINT_BASE, c[1] * TINT_SCALE + TINT_BASE,
                            c[2] * TINT_SCALE + TINT_BASE};
    const TileShade t = shade_from(c, tint, -0.0021, 0.9, 0.3, 0.7);
    for (int64_t w :
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 15, 16, 17, 23, 24, 25, 255, 256, 257, 777})
        for (int64_t start : {0, 1, 3})
            expect_row_matches(kernel(), t, -0.2, 0.04, start, start + w, start + w);
}

TEST_P(RowKernels, EmptyRangeWritesNothing) {
    const double c[3] = {1, 1, 1}, tint[3] = {1, 1, 1};
    const TileShade t = shade_from(c, tint, 0, 0, 0.2, 0.8);
    expect_row_matches(kernel(), t, 0, 0, 5, 5, 8);
    expect_row_matches(kernel(), t, 0, 0, 6, 2, 8);
}

TEST_P(RowKernels, HostileCoefficients) {
    Random rng(1);
    for (int iter = 0; iter < 20000; ++iter) {
        double c[3], tint[3];
        for (int k = 0; k < 3; ++k) {
            // Real colours mostly (all 256 byte values), hostile ones too.
            c[k] = rng.below(4) ? rng.below(256) / 255.0 : rng.any(-2, 2);
            tint[k] = rng.below(4) ? c[k] * TINT_SCALE + TINT_BASE : rng.any(-2, 2);
        }
        const double ambient = rng.below(3) ? rng.uniform(-0.5, 1.5) : rng.any(-2, 2);
        const double oma = rng.below(4) ? 1.0 - ambient : rng.any(-2, 2);
        const double two_qx = rng.below(3) ? rng.uniform(-0.01, 0.01) : rng.any(-1, 1);
        const double lin_x = rng.below(3) ? rng.uniform(-10, 10) : rng.any(-10, 10);
        const double gy = rng.any(-10, 10);
        const double gy_sq = rng.below(4) ? gy * gy : rng.any(-10, 10);
        const TileShade t = shade_from(c, tint, two_qx, lin_x, ambient, oma);
        const int64_t x0 = rng.below(40), w = 1 + rng.below(40);
        expect_row_matches(kernel(), t, gy, gy_sq, x0, x0 + w, x0 + w);
    }
}

TEST_P(RowKernels, QuantizeBoundaries) {
    // With c = 1, tint = 0 and 1 - ambient = 0 the channel value is the
    // ambient itself, so each value below reaches the quantizer unchanged:
    // every rounding edge k / 255 and (k + 0.5) / 255 and its neighbours,
    // and the clamp edges at 0 and 1.
    std::vector<double> values(std::begin(HOSTILE_VALUES), std::end(HOSTILE_VALUES));
    for (int b = 0; b <= 256; ++b) {
        for (double v : {b / 255.0, (b + 0.5) / 255.0, (b - 0.5) / 255.0}) {
            values.push_back(v);
            values.push_back(nextafter(v, INF));
            values.push_back(nextafter(v, -INF));
        }
    }
    for (double v : {0.0, 1.0}) {
        values.push_back(nextafter(v, INF));
        values.push_back(nextafter(v, -INF));
    }
    const double c[3] = {1, 1, 1}, tint[3] = {0, 0, 0};
    for (size_t i = 0; i < values.size(); ++i) {
        const TileShade t = shade_from(c, tint, 0, 0, values[i], 0);
        expect_row_matches(kernel(), t, 0, 0, int64_t(i % 7), int64_t(i % 7) + 5, 16);
    }
}

TEST_P(RowKernels, EveryColourByte) {
    // Each of the 256 channel values, as the driver derives c and tint from
    // it, on a sloped row (so light and highlight vary) at several ambients.
    for (int b = 0; b < 256; ++b)
        for (double ambient : {0.0, 0.2, 1.0, -0.3, 1.7}) {
            const double c = b / 255.0, tint = c * TINT_SCALE + TINT_BASE;
            const double cs[3] = {c, c, c}, ts[3] = {tint, tint, tint};
            const TileShade t = shade_from(cs, ts, -0.3, 1.1, ambient, 1.0 - ambient);
            expect_row_matches(kernel(), t, -0.4, 0.16, 0, 9, 9);
        }
}

// ------------------------------------------------------------ whole scenes

// Each vector kernel against the scalar one on random scenes.
class Scenes : public KernelTest {};
TAMRIX_FOR_EACH_VECTOR_KERNEL(Scenes);

TEST_P(Scenes, MatchTheScalarKernelOnGuardedCanvas) {
    Random rng(7);
    for (int iter = 0; iter < 1000; ++iter) {
        const int width = 1 + rng.below(45), height = 1 + rng.below(12);
        const int tiles = rng.below(30), outlines = rng.below(6);
        Scene s = tamrix_test::random_scene(rng, width, height, tiles, outlines);
        s.ambient = rng.below(5) ? rng.uniform(-0.2, 1.2) : rng.hostile();
        const bool fill = rng.below(2) != 0;
        // Sometimes only a sub-rectangle may be written.
        const Region r = tamrix_test::random_region(rng, width, height, 3);
        const int rx = r.x, ry = r.y, rw = r.w, rh = r.h;

        const size_t bytes = s.canvas_bytes();
        GuardedBuffer want(bytes);
        ASSERT_NE(want.data(), nullptr);
        for (size_t i = 0; i < bytes; ++i) want.data()[i] = uint8_t(i * 7);
        RenderArgs a = s.args(want.data());
        ASSERT_TRUE(render(a, fill, rx, ry, rw, rh, REFERENCE_KERNEL));
        GuardedBuffer got(bytes);
        for (size_t i = 0; i < bytes; ++i) got.data()[i] = uint8_t(i * 7);
        a.pixels = got.data();
        ASSERT_TRUE(render(a, fill, rx, ry, rw, rh, kernel()));
        ASSERT_EQ(memcmp(got.data(), want.data(), bytes), 0)
            << "scene " << iter << " (" << width << "x" << height << ", " << tiles << " tiles)";
    }
}

// ------------------------------------------------------------ the stream

// The vector kernels stage narrow tiles into chunks of lanes that run across
// row and tile ends, shade them ahead of storing, and send wide tiles down
// a direct path. What only that can get wrong: the order of overlapping
// writes inside one group, chunk or run table, the edges of chunks and of
// the cut-over width, and regions that cut a tile inside a group.

// Draws the tiles with a vector kernel and with the scalar one on a canvas
// that ends at a guard page, within a region (the whole canvas when w is
// 0); both must give the same bytes.
void expect_stream_matches(KernelId id, const std::string &what,
                           const std::vector<tamrix_tile> &tiles, int width, int height,
                           Region r = {0, 0, 0, 0}, double ambient = 0.15) {
    if (r.w == 0) r = {0, 0, width, height};
    const size_t bytes = size_t(width) * size_t(height) * 4;
    GuardedBuffer want(bytes), got(bytes);
    ASSERT_NE(want.data(), nullptr);
    for (size_t i = 0; i < bytes; ++i) want.data()[i] = uint8_t(i * 29 + 3);
    RenderArgs a{
        tiles.data(), int32_t(tiles.size()), nullptr, 0, width, height, ambient, 0, want.data(),
        bytes};
    ASSERT_TRUE(render(a, false, r.x, r.y, r.w, r.h, REFERENCE_KERNEL));
    a.pixels = got.data();
    for (size_t i = 0; i < bytes; ++i) got.data()[i] = uint8_t(i * 29 + 3);
    ASSERT_TRUE(render(a, false, r.x, r.y, r.w, r.h, id));
    if (memcmp(got.data(), want.data(), bytes) == 0) return;
    for (size_t i = 0; i < bytes; i += 4)
        if (memcmp(got.data() + i, want.data() + i, 4) != 0) {
            ADD_FAILURE() << what << ": pixel (" << (i / 4) % size_t(width) << ", "
                          << (i / 4) / size_t(width) << ") of " << width << "x" << height
                          << ", region " << r.x << "," << r.y << " " << r.w << "x" << r.h;
            return;
        }
}

class Stream : public KernelTest {};
TAMRIX_FOR_EACH_VECTOR_KERNEL(Stream);

// A tile with its own colour and cushion, so that every tile's pixels
// differ from every other's.
tamrix_tile shaded(double x0, double y0, double x1, double y1, int n) {
    return tamrix_test::tile(x0, y0, x1, y1, uint8_t(n * 37 + 11), uint8_t(n * 91 + 5),
                             uint8_t(n * 13 + 200), -0.01 * (n % 7 + 1), 0.3 - 0.05 * (n % 5),
                             -0.02 * (n % 3 + 1), 0.1 * (n % 4) - 0.2);
}

TEST_P(Stream, LaterTilesWinInsideOneGroupAndChunk) {
    // Small tiles piled on one spot and its neighbours, each covering part
    // of the ones before: the lanes of one group belong to several of them,
    // and all of them sit in one chunk.
    std::vector<tamrix_tile> tiles;
    const int sizes[][2] = {{1, 1}, {2, 1}, {1, 2}, {3, 3}, {2, 2}, {1, 1}, {4, 1}, {3, 2}};
    int n = 0;
    for (int shift = 0; shift < 3; ++shift)
        for (const auto &wh : sizes) {
            const double x = 5 + shift, y = 4 + (n % 2);
            tiles.push_back(shaded(x, y, x + wh[0], y + wh[1], n++));
        }
    // A tile that covers the one before it exactly, then one inside both.
    tiles.push_back(shaded(10, 2, 15, 6, n++));
    tiles.push_back(shaded(10, 2, 15, 6, n++));
    tiles.push_back(shaded(11, 3, 13, 5, n++));
    expect_stream_matches(kernel(), "piled tiles", tiles, 20, 9);
}

TEST_P(Stream, ChunkEdgesAtEveryOffset) {
    // A first tile of k pixels (one column of k rows) or k one-pixel tiles,
    // then a tile whose rows cross the chunk's end wherever k puts it, then
    // one over both: every offset of the chunk boundary within a row and
    // within a group.
    const int limit = STREAM_CHUNK_PIXELS + 2 * DIRECT_ROW_WIDTH;
    for (int k = 0; k <= limit; ++k) {
        for (bool single_pixels : {false, true}) {
            std::vector<tamrix_tile> tiles;
            if (single_pixels) {
                for (int i = 0; i < k; ++i)
                    tiles.push_back(shaded(i % 24, i / 24, i % 24 + 1, i / 24 + 1, i));
            } else if (k > 0) {
                tiles.push_back(shaded(0, 0, 1, k, 1));
            }
            tiles.push_back(shaded(3, 1, 3 + 7, 1 + 40, 2));
            tiles.push_back(shaded(1, 5, 9, 12, 3));
            expect_stream_matches(kernel(),
                                  "offset " + std::to_string(k) +
                                      (single_pixels ? " in one-pixel tiles" : " in one tile"),
                                  tiles, 24, limit + 1);
        }
    }
}

TEST_P(Stream, LongRunsOfOnePixelTiles) {
    // More one-pixel tiles than a chunk has runs, many on the same pixels.
    Random rng(21);
    std::vector<tamrix_tile> tiles;
    for (int i = 0; i < 5 * STREAM_CHUNK_RUNS; ++i) {
        const double x = rng.below(9), y = rng.below(4);
        tiles.push_back(shaded(x, y, x + 1, y + 1, i));
    }
    expect_stream_matches(kernel(), "one-pixel tiles", tiles, 9, 4);
}

TEST_P(Stream, NarrowAndWideTilesAroundTheCutOver) {
    // Widths on both sides of the cut-over, each between narrow tiles it
    // covers and is covered by: the staged ones must go out before a wide
    // one, and after it in their turn.
    for (int w = DIRECT_ROW_WIDTH - 3; w <= DIRECT_ROW_WIDTH + 3; ++w) {
        std::vector<tamrix_tile> tiles = {
            shaded(0, 0, 6, 5, 1),     shaded(2, 1, 2 + w, 7, 2),         shaded(3, 2, 8, 4, 3),
            shaded(1, 3, 1 + w, 9, 4), shaded(0.5, 0.5, w + 2.5, 2.5, 5), shaded(4, 6, 5, 7, 6)};
        expect_stream_matches(kernel(), "width " + std::to_string(w), tiles, DIRECT_ROW_WIDTH + 8,
                              10);
    }
}

TEST_P(Stream, WideTilesOfEveryRemainder) {
    // A wide tile's rows go in pipeline steps and one last overlapping
    // group: every remainder of a step past the cut-over, and long rows,
    // under and over narrow tiles.
    for (int w :
         {DIRECT_ROW_WIDTH + 1, DIRECT_ROW_WIDTH + 2, DIRECT_ROW_WIDTH + 3, DIRECT_ROW_WIDTH + 5,
          DIRECT_ROW_WIDTH + 7, DIRECT_ROW_WIDTH + 9, 255, 513, 700}) {
        std::vector<tamrix_tile> tiles = {shaded(3, 0, 9, 3, 1), shaded(1, 1, 1 + w, 4, 2),
                                          shaded(250, 2, 260, 5, 3)};
        expect_stream_matches(kernel(), "width " + std::to_string(w), tiles, 720, 5);
    }
}

TEST_P(Stream, RegionsCuttingTilesInsideAGroup) {
    // A region edge at every column of the first groups of narrow and wide
    // tiles, and regions one pixel wide or tall.
    std::vector<tamrix_tile> tiles;
    int n = 0;
    for (int w : {1, 3, 5, 7, 13, DIRECT_ROW_WIDTH - 1, DIRECT_ROW_WIDTH + 5})
        tiles.push_back(shaded(1, n % 4, 1 + w, n % 4 + 3, n)), ++n;
    const int width = DIRECT_ROW_WIDTH + 8, height = 7;
    for (int x = 0; x < 12; ++x)
        for (int w : {1, 2, 3, 5, 9, width - x}) {
            if (x + w > width) continue;
            expect_stream_matches(kernel(), "region", tiles, width, height, {x, 1, w, height - 2});
            expect_stream_matches(kernel(), "region", tiles, width, height, {x, 2, w, 1});
        }
}

TEST_P(Stream, HostileCoefficientsAtTheEdgesOfTheAmbientRange) {
    // An ambient term in [0, 1] lets the kernels quantize without clamps:
    // the extreme slopes (the brightest highlight, the darkest side, NaN
    // and infinite normals, overflowing squares) at the ends of that range
    // and just outside it, on narrow and wide tiles, every colour extreme.
    const double slopes[] = {0.0,  0.5,   -0.5,   1.0,   -1.0, 0.3333, -2.0, 1e3,
                             -1e3, 1e160, -1e160, 1e300, INF,  -INF,   QNAN, TINY};
    std::vector<tamrix_tile> tiles;
    int n = 0;
    for (double sx : slopes)
        for (double sy : slopes) {
            const double x = n % 9, y = n / 9 % 5;
            const uint8_t v = n % 3 == 0 ? 0 : n % 3 == 1 ? 255 : uint8_t(n * 37);
            tiles.push_back(tamrix_test::tile(x, y, x + 1 + n % 5, y + 1 + n % 3, v,
                                              uint8_t(255 - v), uint8_t(n), 0, sx, 0, sy));
            ++n;
        }
    tiles.push_back(tamrix_test::tile(0, 0, 80, 2, 255, 255, 255, -0.001, 0.05, 0, -1));
    for (double ambient :
         {0.0, -0.0, 1.0, 0.5, nextafter(0.0, -1.0), nextafter(1.0, 2.0), -0.3, 1.7})
        expect_stream_matches(kernel(), "ambient " + std::to_string(ambient), tiles, 80, 12,
                              {0, 0, 0, 0}, ambient);
}

TEST_P(Stream, HostileEdgesCutLikeTheSpanRules) {
    // The vector kernels may cut a record's edges their own way; every pair
    // of hostile, boundary and fractional edges, across and down, on a
    // canvas and in a region of it, must select the scalar kernel's pixels.
    std::vector<double> edges = {
        QNAN,         -QNAN,         INF,           -INF,         -1e300,       1e300, -0.0,
        0.0,          0.5,           -0.5,          1.0,          2.25,         3.5,   7.0,
        7.999,        8.0,           9.5,           13.0,         100.0,        -3.0,  2147483647.0,
        2147483647.5, -2147483648.0, -2147483649.0, 2147483648.0, 4294967296.0, DMIN,  -TINY};
    const int width = 13, height = 9;
    for (double lo : edges)
        for (double hi : edges) {
            const std::vector<tamrix_tile> across = {shaded(lo, 2, hi, 5, 1)};
            const std::vector<tamrix_tile> down = {shaded(1, lo, 6, hi, 2)};
            expect_stream_matches(kernel(), "across", across, width, height);
            expect_stream_matches(kernel(), "down", down, width, height);
            expect_stream_matches(kernel(), "across, region", across, width, height, {2, 1, 9, 7});
            expect_stream_matches(kernel(), "down, region", down, width, height, {3, 2, 5, 6});
        }
}

// ------------------------------------------------------- the whole driver

// The drawing rules written plainly, pixel by pixel through a guarded write,
// with the libm span formulas: what every fast path of the driver (fill
// blocks, outline runs, clipping, kernel dispatch) must reproduce.
struct ReferenceCanvas {
    uint8_t *pixels;
    int64_t width, height, x0, y0, x1, y1;
    void put(int64_t x, int64_t y, uint32_t v) const {
        if (x < x0 || y < y0 || x >= x1 || y >= y1) return;
        uint8_t *p = pixels + (y * width + x) * 4;
        for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
    }
};

void reference_render(const RenderArgs &a, bool fill, int rx, int ry, int rw, int rh) {
    const ReferenceCanvas c{a.pixels, a.width, a.height, rx, ry, rx + rw, ry + rh};
    const double w = a.width, h = a.height;
    if (fill)
        for (int64_t y = 0; y < a.height; ++y)
            for (int64_t x = 0; x < a.width; ++x) c.put(x, y, BACKGROUND_PIXEL);
    if (a.show_outlines && a.outlines && a.outline_count > 0)
        for (int32_t i = 0; i < a.outline_count; ++i) {
            const tamrix_outline &o = a.outlines[i];
            const Span cols = reference_outline_span(o.x0, o.x1, w);
            const Span rows = reference_outline_span(o.y0, o.y1, h);
            if (cols.last <= cols.first || rows.last <= rows.first) continue;
            for (int k = 0; k < (o.level < 2 ? 2 : 1); ++k) {
                const int64_t l = cols.first + k, r = cols.last - k;
                const int64_t t = rows.first + k, b = rows.last - k;
                if (r <= l || b <= t) break;
                for (int64_t x = l; x <= r; ++x) {
                    c.put(x, t, OUTLINE_PIXEL);
                    c.put(x, b, OUTLINE_PIXEL);
                }
                for (int64_t y = t + 1; y <= b - 1; ++y) {
                    c.put(l, y, OUTLINE_PIXEL);
                    c.put(r, y, OUTLINE_PIXEL);
                }
            }
        }
    if (!a.tiles || a.tile_count <= 0) return;
    for (int32_t i = 0; i < a.tile_count; ++i) {
        const tamrix_tile &t = a.tiles[i];
        const Span cols = reference_tile_span(t.x0, t.x1, w);
        const Span rows = reference_tile_span(t.y0, t.y1, h);
        TileShade s;
        for (int k = 0; k < 3; ++k) {
            s.c[k] = t.color[k] / 255.0;
            s.tint[k] = s.c[k] * TINT_SCALE + TINT_BASE;
        }
        s.two_qx = t.quad_x + t.quad_x;
        s.lin_x = t.lin_x;
        s.ambient = a.ambient;
        s.one_minus_ambient = 1.0 - a.ambient;
        const double two_qy = t.quad_y + t.quad_y;
        std::vector<uint8_t> scratch(size_t(a.width) * 4);
        for (int64_t y = rows.first; y <= rows.last; ++y) {
            const double gy = double(y) * two_qy + t.lin_y;
            for (int64_t x = cols.first; x <= cols.last; ++x) {
                // The scalar kernel for this one pixel, in a scratch row.
                shade_row_C(&s, gy, gy * gy, x, x + 1, scratch.data());
                const uint8_t *px = scratch.data() + x * 4;
                uint32_t v = 0;
                for (int b = 0; b < 4; ++b) v |= uint32_t(px[b]) << (8 * b);
                c.put(x, y, v);
            }
        }
    }
}

// Each kernel through the driver against the plain rules.
class Driver : public KernelTest {};
TAMRIX_FOR_EACH_KERNEL(Driver);

TEST_P(Driver, MatchesThePlainRules) {
    Random rng(5);
    for (int iter = 0; iter < 1000; ++iter) {
        const int width = 1 + rng.below(70), height = 1 + rng.below(20);
        const int tiles = rng.below(8), outlines = rng.below(12);
        const Scene s = tamrix_test::random_scene(rng, width, height, tiles, outlines);
        const bool fill = rng.below(2) != 0;
        const Region r = tamrix_test::random_region(rng, width, height, 2);
        const int rx = r.x, ry = r.y, rw = r.w, rh = r.h;
        const size_t bytes = s.canvas_bytes();
        GuardedBuffer want(bytes), got(bytes);
        ASSERT_NE(want.data(), nullptr);
        for (size_t i = 0; i < bytes; ++i) want.data()[i] = got.data()[i] = uint8_t(i * 13);
        RenderArgs a = s.args(want.data());
        reference_render(a, fill, rx, ry, rw, rh);
        a.pixels = got.data();
        ASSERT_TRUE(render(a, fill, rx, ry, rw, rh, kernel()));
        ASSERT_EQ(memcmp(got.data(), want.data(), bytes), 0)
            << "scene " << iter << " (" << width << "x" << height << ", region " << rx << "," << ry
            << " " << rw << "x" << rh << ")";
    }
}

}  // namespace
