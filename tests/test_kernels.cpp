// SPDX-License-Identifier: MIT
// Differential tests: every vector kernel, and every fast path of the fill,
// the outline runs and the span rules, must give the same bytes as the plain
// scalar code on every input, hostile values included.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <limits>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "guarded_buffer.h"
#include "internal.h"
#include "test_util.h"

namespace {

using namespace tamrix;
using testutil::edge_to_int;

constexpr double INF = std::numeric_limits<double>::infinity();
constexpr double QNAN = std::numeric_limits<double>::quiet_NaN();
// The smallest positive normal double, not the most negative value, so DMIN / 3 in the table below
// is subnormal. TINY is the smallest subnormal.
constexpr double DMIN = std::numeric_limits<double>::min();
constexpr double DMAX = std::numeric_limits<double>::max();
constexpr double TINY = std::numeric_limits<double>::denorm_min();

// Values that break careless vector code: NaN of both signs, infinities,
// signed zeros, subnormals, the int32 and .5 boundaries, squares that
// overflow or vanish.
const double HOSTILE[] = {
    0.0,           -0.0,         1.0,           -1.0,         0.5,
    -0.5,          QNAN,         -QNAN,         INF,          -INF,
    DMIN,          -DMIN,        TINY,          -TINY,        DMIN / 3,
    1e-300,        1e300,        DMAX,          -DMAX,        1e154,
    -1.5e154,      2147483648.0, -2147483648.0, 2147483647.0, 2147483647.5,
    -2147483648.5, 2147483646.5, 1e-8,          0.1,          -0.1,
    3.5,           -2.5,         255.0,         1.0 / 255.0,  0.9999999999999999};

// Starts after the scalar kernel, which is the reference and need not be compared with itself.
// Kernels this processor cannot run are left out, because calling one could stop the test with an
// illegal instruction. If none remains, the list is empty and loops over it compare nothing.
std::vector<KernelId> vector_kernels() {
    std::vector<KernelId> ids;
    for (int id = KERNEL_C + 1; id < KERNEL_COUNT; ++id)
        if (kernel_supported(KernelId(id))) ids.push_back(KernelId(id));
    return ids;
}

// Every row kernel the library has for this processor: the dispatched
// ones and each interleaving width.
struct NamedKernel {
    std::string name;
    RowKernel fn;
};
std::vector<NamedKernel> row_kernels() {
    std::vector<NamedKernel> out;
    for (KernelId id : vector_kernels()) {
        out.push_back({kernel_name(id), kernel_function(id)});
        // A null result means that the kernel has no variant of that width, and it is passed over.
        // The others are named by the kernel, an x and the width, so a failure tells which loop
        // was at fault.
        for (int n = 1; n <= 4; ++n)
            if (RowKernel k = kernel_variant(id, n))
                out.push_back({std::string(kernel_name(id)) + "x" + std::to_string(n), k});
    }
    return out;
}

// Each test builds its own generator from a fixed seed, so a failing iteration comes back on the
// next run with the same build. Adding, removing or reordering a draw changes every input after
// it.
struct Rng {
    std::mt19937_64 gen;
    explicit Rng(uint64_t seed) : gen(seed) {}
    uint64_t bits() { return gen(); }
    // Gives 0 to n - 1. n must be positive: zero would divide by zero. The slight bias of the
    // remainder does not matter for picking test cases.
    int below(int n) { return int(bits() % uint64_t(n)); }
    double uniform(double lo, double hi) {
        return std::uniform_real_distribution<double>(lo, hi)(gen);
    }
    double hostile() { return HOSTILE[below(int(sizeof HOSTILE / sizeof HOSTILE[0]))]; }
    // Mostly ordinary values, often a hostile one, now and then raw bits.
    double any(double lo, double hi) {
        // Of ten outcomes, 0 to 4 give an ordinary value, 5 to 8 one from the hostile table and 9
        // a random bit pattern, which may be a NaN with any payload.
        const int r = below(10);
        if (r < 5) return uniform(lo, hi);
        if (r < 9) return hostile();
        double d;
        const uint64_t b = bits();
        // Copies the bits as they are; a conversion from the integer would give only ordinary
        // large numbers.
        memcpy(&d, &b, 8);
        return d;
    }
};

TileShade shade_from(const double c[3], const double tint[3], double two_qx, double lin_x,
                     double ambient, double one_minus_ambient) {
    // ambient and one_minus_ambient are taken separately, so a test can pass a pair that does not
    // add up to 1. The quantizer test needs this to cancel the other term.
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
    // The key includes `which`, so the tested and the reference row of one width have separate
    // buffers. The caller holds both references at once; they stay valid when the map grows,
    // because each buffer sits behind its own pointer.
    static std::map<std::pair<int64_t, int>, std::unique_ptr<GuardedBuffer>> cache;
    std::unique_ptr<GuardedBuffer> &b = cache[{width, which}];
    // Only the first request for a width maps memory. Later ones get the buffer with the previous
    // row's bytes still in it, so the caller has to reset it before use.
    if (!b) b.reset(new GuardedBuffer(size_t(width) * 4));
    return *b;
}

// Runs `kernel` and the scalar kernel over columns [x0, x1) of a row that
// ends at an inaccessible page; bytes outside the range must stay as they
// were.
void expect_row_matches(const NamedKernel &k, const TileShade &t, double gy, double gy_sq,
                        int64_t x0, int64_t x1, int64_t width) {
    GuardedBuffer &got = row_buffer(width, 0), &want = row_buffer(width, 1);
    ASSERT_NE(got.data(), nullptr);
    // The whole row is reset in both buffers, not just the range to be drawn. The full-length
    // comparison below then also catches a write before x0 or after x1, since the scalar row still
    // has 0xA5 there.
    memset(got.data(), 0xA5, got.size());
    memset(want.data(), 0xA5, want.size());
    k.fn(&t, gy, gy_sq, x0, x1, got.data());
    shade_row_C(&t, gy, gy_sq, x0, x1, want.data());
    // Most rows match, so one comparison settles them. The column scan runs only after a
    // difference and reports the first column, then returns, to keep one bad kernel from flooding
    // the log.
    if (memcmp(got.data(), want.data(), got.size()) == 0) return;
    for (int64_t x = 0; x < width; ++x) {
        if (memcmp(got.data() + x * 4, want.data() + x * 4, 4) == 0) continue;
        ADD_FAILURE() << k.name << ": column " << x << " of [" << x0 << ", " << x1
                      << ") two_qx=" << t.two_qx << " lin_x=" << t.lin_x << " gy=" << gy
                      << " gy_sq=" << gy_sq << " ambient=" << t.ambient
                      << " 1-ambient=" << t.one_minus_ambient << " c0=" << t.c[0]
                      << " tint0=" << t.tint[0];
        return;
    }
}

TEST(RowKernels, EveryWidthAndStartColumn) {
    // Widths 1 to 20 at every start column below 24: every tail length and
    // every lane position, with the last pixel next to the guard page.
    const double c[3] = {200 / 255.0, 100 / 255.0, 50 / 255.0};
    const double tint[3] = {c[0] * 0.55 + 0.45, c[1] * 0.55 + 0.45, c[2] * 0.55 + 0.45};
    const TileShade t = shade_from(c, tint, -0.02, 0.3, 0.2, 0.8);
    for (const NamedKernel &k : row_kernels())
        for (int64_t start = 0; start < 24; ++start)
            for (int64_t w = 1; w <= 20; ++w) {
                // The first call ends the row at the guard page, so a write past the last pixel
                // faults. The second leaves three pixels after the range, so a write that spills
                // over shows as changed bytes instead.
                expect_row_matches(k, t, 0.1, 0.01, start, start + w, start + w);
                expect_row_matches(k, t, 0.1, 0.01, start, start + w, start + w + 3);
            }
}

TEST(RowKernels, EmptyRangeWritesNothing) {
    const double c[3] = {1, 1, 1}, tint[3] = {1, 1, 1};
    const TileShade t = shade_from(c, tint, 0, 0, 0.2, 0.8);
    for (const NamedKernel &k : row_kernels()) {
        expect_row_matches(k, t, 0, 0, 5, 5, 8);
        // Here the end lies before the start. A kernel that looped until x equals x1, or treated
        // the length of -4 as unsigned, would run off the row.
        expect_row_matches(k, t, 0, 0, 6, 2, 8);
    }
}

TEST(RowKernels, HostileCoefficients) {
    Rng rng(1);
    // Built once, outside the loop, since the list does not change between the 20000 iterations.
    const std::vector<NamedKernel> kernels = row_kernels();
    for (int iter = 0; iter < 20000; ++iter) {
        double c[3], tint[3];
        for (int k = 0; k < 3; ++k) {
            // Real colours mostly (all 256 byte values), hostile ones too.
            c[k] = rng.below(4) ? rng.below(256) / 255.0 : rng.any(-2, 2);
            tint[k] = rng.below(4) ? c[k] * 0.55 + 0.45 : rng.any(-2, 2);
        }
        const double ambient = rng.below(3) ? rng.uniform(-0.5, 1.5) : rng.any(-2, 2);
        // One time in four this need not be 1 - ambient. The kernel must use the value it is
        // given, as the scalar one does, and not work it out again.
        const double oma = rng.below(4) ? 1.0 - ambient : rng.any(-2, 2);
        const double two_qx = rng.below(3) ? rng.uniform(-0.01, 0.01) : rng.any(-1, 1);
        const double lin_x = rng.below(3) ? rng.uniform(-10, 10) : rng.any(-10, 10);
        const double gy = rng.any(-10, 10);
        // The square is an argument of its own and sometimes does not match gy, so a kernel that
        // squares gy itself would give other bytes.
        const double gy_sq = rng.below(4) ? gy * gy : rng.any(-10, 10);
        const TileShade t = shade_from(c, tint, two_qx, lin_x, ambient, oma);
        // Start columns 0 to 39 and widths 1 to 40 mix full vectors, tails and uneven starts. The
        // buffer is exactly x0 + w pixels long, so the last pixel touches the guard page.
        const int64_t x0 = rng.below(40), w = 1 + rng.below(40);
        for (const NamedKernel &k : kernels)
            expect_row_matches(k, t, gy, gy_sq, x0, x0 + w, x0 + w);
    }
}

TEST(RowKernels, QuantizeBoundaries) {
    // With c = 1, tint = 0 and 1 - ambient = 0 the channel value is the
    // ambient itself, so each value below reaches the quantizer unchanged:
    // every rounding edge k / 255 and (k + 0.5) / 255 and its neighbours,
    // and the clamp edges at 0 and 1.
    std::vector<double> values(std::begin(HOSTILE), std::end(HOSTILE));
    // Runs to 256, one past the largest byte, so values just above 1 are covered too. At b = 0 the
    // last formula gives -0.5 / 255, which is below the clamp at 0.
    for (int b = 0; b <= 256; ++b) {
        for (double v : {b / 255.0, (b + 0.5) / 255.0, (b - 0.5) / 255.0}) {
            values.push_back(v);
            // The nearest doubles on either side: a kernel that rounds in another way, or in
            // single precision, would tend to differ here first.
            values.push_back(nextafter(v, INF));
            values.push_back(nextafter(v, -INF));
        }
    }
    for (double v : {0.0, 1.0}) {
        values.push_back(nextafter(v, INF));
        values.push_back(nextafter(v, -INF));
    }
    const double c[3] = {1, 1, 1}, tint[3] = {0, 0, 0};
    for (const NamedKernel &k : row_kernels())
        for (size_t i = 0; i < values.size(); ++i) {
            // The last argument is 1 - ambient, set to 0 so that the light term drops out and only
            // values[i] is left.
            const TileShade t = shade_from(c, tint, 0, 0, values[i], 0);
            // The start column cycles through 0 to 6, so neighbouring values are tried in
            // different lane positions. Five pixels in a row of 16 leave room on the right to
            // notice stray writes.
            expect_row_matches(k, t, 0, 0, int64_t(i % 7), int64_t(i % 7) + 5, 16);
        }
}

TEST(RowKernels, EveryColourByte) {
    // Each of the 256 channel values, as the driver derives c and tint from
    // it, on a sloped row (so light and highlight vary) at several ambients.
    for (const NamedKernel &k : row_kernels())
        for (int b = 0; b < 256; ++b)
            for (double ambient : {0.0, 0.2, 1.0, -0.3, 1.7}) {
                // The same two constants as in the reference driver below; if the tint formula
                // changes, both places have to follow.
                const double c = b / 255.0, tint = c * 0.55 + 0.45;
                const double cs[3] = {c, c, c}, ts[3] = {tint, tint, tint};
                const TileShade t = shade_from(cs, ts, -0.3, 1.1, ambient, 1.0 - ambient);
                // 0.16 is the square of -0.4, so this row is a consistent one, unlike those of the
                // hostile test.
                expect_row_matches(k, t, -0.4, 0.16, 0, 9, 9);
            }
}

// ------------------------------------------------------------ whole scenes

tamrix_tile random_tile(Rng &rng, int width, int height) {
    tamrix_tile t{};
    // One edge in eight is hostile and one in eight lies on a half, where rounding up and rounding
    // down part. The rest are whole or fractional values from -2 to just under limit + 2, so tiles
    // also hang over each side of the canvas.
    auto edge = [&](int limit) {
        const int r = rng.below(8);
        if (r == 0) return rng.hostile();
        if (r == 1) return double(rng.below(limit + 4) - 2) + 0.5;
        return double(rng.below(limit + 4) - 2) + (rng.below(2) ? 0.0 : rng.uniform(0, 1));
    };
    t.x0 = edge(width);
    t.y0 = edge(height);
    // Five times in six the far edge is the near one plus 1 to 24, which keeps most tiles from
    // being empty. Independent edges would often be reversed and draw nothing. A NaN or infinite
    // near edge carries over to the far one.
    t.x1 = rng.below(6) ? t.x0 + rng.below(24) + 1 : edge(width);
    t.y1 = rng.below(6) ? t.y0 + rng.below(24) + 1 : edge(height);
    t.quad_x = rng.below(3) ? -rng.uniform(0, 0.05) : rng.any(-1, 1);
    t.lin_x = rng.below(3) ? rng.uniform(-2, 2) : rng.any(-1, 1);
    t.quad_y = rng.below(3) ? -rng.uniform(0, 0.05) : rng.any(-1, 1);
    t.lin_y = rng.below(3) ? rng.uniform(-2, 2) : rng.any(-1, 1);
    for (int k = 0; k < 3; ++k) t.color[k] = uint8_t(rng.below(256));
    // Random padding, which must not influence the pixels.
    t.pad0 = uint8_t(rng.bits());
    return t;
}

// The whole canvas, or one time in `one_in` a random rectangle inside it.
struct Region {
    int x, y, w, h;
};
Region random_region(Rng &rng, int width, int height, int one_in) {
    if (rng.below(one_in) != 0) return {0, 0, width, height};
    const int x = rng.below(width), y = rng.below(height);
    // The size is drawn from what is left beyond x and y, so the rectangle has at least one pixel
    // and stays inside the canvas. With width 10 and x = 7, w is 1 to 3.
    return {x, y, 1 + rng.below(width - x), 1 + rng.below(height - y)};
}

tamrix_outline random_outline(Rng &rng, int width, int height) {
    tamrix_outline o{};
    auto edge = [&](int limit) {
        if (rng.below(10) == 0) return rng.hostile();
        return double(rng.below(limit + 6) - 3) + (rng.below(2) ? 0.0 : rng.uniform(0, 1));
    };
    o.x0 = edge(width);
    o.y0 = edge(height);
    // The added distance may be 0, so some frames are too thin to draw, and up to width + 1, so
    // others reach past the canvas.
    o.x1 = rng.below(5) ? o.x0 + rng.below(width + 2) : edge(width);
    o.y1 = rng.below(5) ? o.y0 + rng.below(height + 2) : edge(height);
    // Levels -2 to 3, on both sides of the step at 2 where the frame goes from two rings to one.
    o.level = rng.below(6) - 2;
    return o;
}

TEST(Scenes, EveryKernelMatchesScalarOnGuardedCanvas) {
    Rng rng(7);
    const std::vector<KernelId> kernels = vector_kernels();
    for (int iter = 0; iter < 1000; ++iter) {
        const int width = 1 + rng.below(45), height = 1 + rng.below(12);
        std::vector<tamrix_tile> tiles(size_t(rng.below(30)));
        for (tamrix_tile &t : tiles) t = random_tile(rng, width, height);
        std::vector<tamrix_outline> outlines(size_t(rng.below(6)));
        for (tamrix_outline &o : outlines) o = random_outline(rng, width, height);
        const double ambient = rng.below(5) ? rng.uniform(-0.2, 1.2) : rng.hostile();
        // False leaves the existing bytes in place where no record draws, as an overlay does.
        const bool fill = rng.below(2) != 0;
        // Sometimes only a sub-rectangle may be written.
        const Region r = random_region(rng, width, height, 3);
        const int rx = r.x, ry = r.y, rw = r.w, rh = r.h;

        const size_t bytes = size_t(width) * size_t(height) * 4;
        GuardedBuffer want(bytes);
        ASSERT_NE(want.data(), nullptr);
        // The starting bytes must be the same in each canvas, since those outside the region or
        // under no record survive into the comparison. A pattern that varies also reveals pixels
        // moved from elsewhere.
        for (size_t i = 0; i < bytes; ++i) want.data()[i] = uint8_t(i * 7);
        RenderArgs a{tiles.data(),    int32_t(tiles.size()),
                     outlines.data(), int32_t(outlines.size()),
                     width,           height,
                     ambient,         1,
                     want.data(),     bytes};
        ASSERT_TRUE(render(a, fill, rx, ry, rw, rh, KERNEL_C));
        for (KernelId id : kernels) {
            GuardedBuffer got(bytes);
            for (size_t i = 0; i < bytes; ++i) got.data()[i] = uint8_t(i * 7);
            // The only field that changes between kernels; records, ambient and region stay those
            // of the scalar run.
            a.pixels = got.data();
            ASSERT_TRUE(render(a, fill, rx, ry, rw, rh, id));
            // Compares the whole canvas and not just the region, so a kernel that writes outside
            // its rectangle fails here.
            ASSERT_EQ(memcmp(got.data(), want.data(), bytes), 0)
                << kernel_name(id) << " differs, scene " << iter << " (" << width << "x" << height
                << ", " << tiles.size() << " tiles)";
        }
    }
}

// ------------------------------------------------------------ span rules

// The rules exactly as stated, with libm's ceil, floor, fmax and fmin.
Span reference_tile_span(double lo, double hi, double limit) {
    // For lo = 1.2, hi = 5.7 and limit 8 this gives 2 to 4, both ends included. fmax and fmin
    // return the other operand for a NaN, so a NaN edge becomes 0 or the limit. The end is widened
    // to 64 bits before the subtraction, because the smallest int32 minus 1 would overflow.
    return Span{edge_to_int(fmax(ceil(lo), 0.0)), int64_t(edge_to_int(fmin(floor(hi), limit))) - 1};
}
Span reference_outline_span(double lo, double hi, double limit) {
    // Unlike a tile, an outline does not round its low edge up: the fraction goes to edge_to_int
    // as it is. Swapping the two formulas would move frames that start between pixels.
    return Span{edge_to_int(fmax(lo, 0.0)), int64_t(edge_to_int(floor(fmin(hi, limit)))) - 1};
}

TEST(Spans, MatchTheLibmFormulas) {
    std::vector<double> edges(std::begin(HOSTILE), std::end(HOSTILE));
    for (double v : {2147483647.0, -2147483648.0, 2147483646.0, -2147483647.0, 10.0, 0.0, 1.0}) {
        edges.push_back(nextafter(v, INF));
        edges.push_back(nextafter(v, -INF));
    }
    // Steps of 0.25 are exact in binary, so the loop meets each whole and half value exactly and
    // includes 14. The range runs past both 0 and the limit of 10.
    for (double v = -4; v <= 14; v += 0.25) edges.push_back(v);
    Rng rng(11);
    for (int i = 0; i < 200; ++i) edges.push_back(rng.any(-3e9, 3e9));
    for (double limit : {1.0, 10.0, 1000.0, 2147483647.0})
        for (double lo : edges)
            for (double hi : edges) {
                const Span t = tile_span(lo, hi, limit), rt = reference_tile_span(lo, hi, limit);
                const Span o = outline_span(lo, hi, limit),
                           ro = reference_outline_span(lo, hi, limit);
                ASSERT_TRUE(t.first == rt.first && t.last == rt.last)
                    << "tile_span(" << lo << ", " << hi << ", " << limit << ")";
                ASSERT_TRUE(o.first == ro.first && o.last == ro.last)
                    << "outline_span(" << lo << ", " << hi << ", " << limit << ")";
            }
}

// ------------------------------------------------------- the whole driver

// The drawing rules written plainly, pixel by pixel through a guarded write,
// with the libm span formulas: what every fast path of the driver (fill
// blocks, outline runs, clipping, kernel dispatch) must reproduce.
struct ReferenceCanvas {
    uint8_t *pixels;
    // The writable rectangle, with x1 and y1 exclusive. It is 64 bits wide so that the row offset
    // y * width cannot overflow in int32.
    int64_t width, height, x0, y0, x1, y1;
    void put(int64_t x, int64_t y, uint32_t v) const {
        // Checks the region only, not the canvas, so the region handed in has to lie within the
        // canvas.
        if (x < x0 || y < y0 || x >= x1 || y >= y1) return;
        uint8_t *p = pixels + (y * width + x) * 4;
        // Writes the lowest byte first whatever the byte order of the machine.
        for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
    }
};

// The order of the steps is the stacking order: background, then outlines, then tiles, each in
// list order with the later one on top. Changing it would change which record shows where they
// overlap.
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
            // A frame needs at least two columns and two rows after clipping; a span of one pixel,
            // or an empty one, draws nothing at all.
            if (cols.last <= cols.first || rows.last <= rows.first) continue;
            for (int k = 0; k < (o.level < 2 ? 2 : 1); ++k) {
                const int64_t l = cols.first + k, r = cols.last - k;
                const int64_t t = rows.first + k, b = rows.last - k;
                // Stops when the inner ring has shrunk to a line or less. A frame over columns and
                // rows 0 to 2 would have its second ring from 1 to 1, so the middle pixel is left
                // as it was.
                if (r <= l || b <= t) break;
                for (int64_t x = l; x <= r; ++x) {
                    c.put(x, t, OUTLINE_PIXEL);
                    c.put(x, b, OUTLINE_PIXEL);
                }
                // The corners were already drawn with the top and bottom rows. For a ring two rows
                // high this loop has no passes.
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
            s.tint[k] = s.c[k] * 0.55 + 0.45;
        }
        s.two_qx = t.quad_x + t.quad_x;
        s.lin_x = t.lin_x;
        s.ambient = a.ambient;
        s.one_minus_ambient = 1.0 - a.ambient;
        const double two_qy = t.quad_y + t.quad_y;
        // A full row long although one pixel is drawn at a time, because the kernel writes at the
        // column's own offset, x * 4. The spans keep x between 0 and width - 1.
        std::vector<uint8_t> scratch(size_t(a.width) * 4);
        for (int64_t y = rows.first; y <= rows.last; ++y) {
            // The slope of quad_y * y * y + lin_y * y at row y. The result must match the driver's
            // to the last bit, so rearranging this expression could make rounding differ and the
            // test fail.
            const double gy = double(y) * two_qy + t.lin_y;
            for (int64_t x = cols.first; x <= cols.last; ++x) {
                // The scalar kernel for this one pixel, in a scratch row.
                shade_row_C(&s, gy, gy * gy, x, x + 1, scratch.data());
                const uint8_t *px = scratch.data() + x * 4;
                uint32_t v = 0;
                // Packs the bytes in the order in which put() takes them apart, so the pixel
                // arrives unchanged on any byte order.
                for (int b = 0; b < 4; ++b) v |= uint32_t(px[b]) << (8 * b);
                c.put(x, y, v);
            }
        }
    }
}

TEST(Scenes, DriverMatchesThePlainRules) {
    Rng rng(5);
    for (int iter = 0; iter < 1000; ++iter) {
        const int width = 1 + rng.below(70), height = 1 + rng.below(20);
        std::vector<tamrix_tile> tiles(size_t(rng.below(8)));
        for (tamrix_tile &t : tiles) t = random_tile(rng, width, height);
        std::vector<tamrix_outline> outlines(size_t(rng.below(12)));
        for (tamrix_outline &o : outlines) o = random_outline(rng, width, height);
        const bool fill = rng.below(2) != 0;
        const Region r = random_region(rng, width, height, 2);
        const int rx = r.x, ry = r.y, rw = r.w, rh = r.h;
        const size_t bytes = size_t(width) * size_t(height) * 4;
        GuardedBuffer want(bytes), got(bytes);
        ASSERT_NE(want.data(), nullptr);
        // One assignment fills both canvases, so they start equal and each later difference comes
        // from the drawing.
        for (size_t i = 0; i < bytes; ++i) want.data()[i] = got.data()[i] = uint8_t(i * 13);
        RenderArgs a{tiles.data(),
                     int32_t(tiles.size()),
                     outlines.data(),
                     int32_t(outlines.size()),
                     width,
                     height,
                     0.2,
                     1,
                     want.data(),
                     bytes};
        reference_render(a, fill, rx, ry, rw, rh);
        a.pixels = got.data();
        // Uses the kernel that would be chosen on this machine, so dispatch, clipping and the fast
        // paths are tested together against code that has none of them.
        ASSERT_TRUE(render(a, fill, rx, ry, rw, rh, best_kernel()));
        ASSERT_EQ(memcmp(got.data(), want.data(), bytes), 0)
            << "scene " << iter << " (" << width << "x" << height << ", region " << rx << "," << ry
            << " " << rw << "x" << rh << ")";
    }
}

TEST(Fill, EveryLengthUpToTheGuard) {
    // Every run length the block and pair loops can leave, ending at the
    // inaccessible page; nothing past width * height * 4 is touched.
    for (int pixels = 1; pixels <= 80; ++pixels) {
        GuardedBuffer buf(size_t(pixels) * 4);
        // Zeroed first, so a pixel that the fill leaves out cannot pass for background.
        memset(buf.data(), 0, buf.size());
        ASSERT_TRUE(
            tamrix_render_scene(nullptr, 0, nullptr, 0, pixels, 1, 0.2, 0, buf.data(), buf.size()));
        for (int i = 0; i < pixels; ++i)
            ASSERT_EQ(memcmp(buf.data() + i * 4, "\x2E\x1A\x1A\xFF", 4), 0) << pixels;
    }
}
}  // namespace
