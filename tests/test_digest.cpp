// SPDX-License-Identifier: MIT
// The same scenes give the same bytes everywhere: every kernel on x86-64,
// the Windows DLL build and the aarch64 build all reproduce the digests
// committed below. A digest that moves means some platform or kernel
// rounds, fuses or orders an operation differently.
#include <gtest/gtest.h>
#include <inttypes.h>

#include <functional>
#include <limits>
#include <vector>

#include "internal.h"
#include "tamrix_test/kernel_test.h"
#include "tamrix_test/records.h"
#include "tamrix_test/scenes.h"

namespace {

const double NaN = std::numeric_limits<double>::quiet_NaN();
const double INF = std::numeric_limits<double>::infinity();

using namespace tamrix_test;

Scene flat(int32_t w, int32_t h, double ambient, std::vector<tamrix_tile> tiles,
           std::vector<tamrix_outline> outlines = {}) {
    Scene s;
    s.width = w;
    s.height = h;
    s.ambient = ambient;
    s.tiles = std::move(tiles);
    s.outlines = std::move(outlines);
    return s;
}

// The colours of the worked values, one flat tile (normal straight up) per
// pixel.
Scene flat_colours(double ambient) {
    return flat(
        4, 1, ambient,
        {tile(0, 0, 1, 1, 200, 100, 50, 0, 0, 0, 0), tile(1, 0, 2, 1, 0, 0, 0, 0, 0, 0, 0),
         tile(2, 0, 3, 1, 255, 255, 255, 0, 0, 0, 0), tile(3, 0, 4, 1, 128, 128, 128, 0, 0, 0, 0)});
}

// Flat tiles whose slope puts the channel value within an ulp of a
// rounding boundary of the quantizer (found by bisection on lin_x, with
// lin_y 0.1 and ambient 0.2). Here a single fused multiply-add or any other
// change of rounding anywhere in the chain flips a byte. Each tile is eight
// pixels wide, so that vector kernels meet the values in every lane.
Scene rounding_edges() {
    static const struct {
        uint8_t grey;
        double lin_x;
    } EDGES[] = {
        {1, -0x1.c2e5a996370d6p-1},  {8, -0x1.75f3ffc90f8b2p-1},  {8, -0x1.c72f8aed23269p-2},
        {15, -0x1.fe62a2e9574d4p-2}, {22, -0x1.2a94b276243a7p-3}, {22, -0x1.58cf6efef0578p-4},
        {22, -0x1.e7939c3e951dfp-5}, {22, -0x1.a5ec43daaa26ep-7}, {22, 0x1.5b16ff5b86f07p-4},
        {22, 0x1.62f6712843c75p-1},  {22, 0x1.af7bbb8d90903p-1},  {29, -0x1.951b0a303cacdp-1},
        {29, -0x1.e0aec2be03d4ep-2}, {29, -0x1.7e407473184fp-2},  {29, -0x1.56d0c8a404772p-3},
        {29, -0x1.236838f8972bep-3},
    };
    std::vector<tamrix_tile> tiles;
    double x = 0;
    for (const auto &e : EDGES) {
        tiles.push_back(tile(x, 0, x + 8, 1, e.grey, e.grey, e.grey, 0, e.lin_x, 0, 0.1));
        x += 8;
    }
    return flat(int32_t(x), 1, 0.2, tiles);
}

struct DigestCase {
    const char *name;
    std::function<Scene()> make;
    bool overlay;
    uint64_t digest;
};

const DigestCase CASES[] = {
    {"flat tiles, ambient 0", [] { return flat_colours(0.0); }, false, 0x26d6d3ac5d3bdf52u},
    {"flat tiles, ambient 0.2", [] { return flat_colours(0.2); }, false, 0xa2e98f0196d224b3u},
    {"flat tiles, ambient 1", [] { return flat_colours(1.0); }, false, 0x8c1c132bec8a3897u},
    {"values on rounding boundaries", rounding_edges, false, 0xb6060be14a01d805u},
    {"row of five on a slope",
     [] { return flat(5, 1, 0.1, {tile(0, 0, 5, 1, 128, 128, 128, -0.1, 0.5, 0, 0)}); }, false,
     0x751e527390c85a77u},
    {"infinite slope",
     [] { return flat(3, 2, 0.5, {tile(0, 0, 3, 2, 200, 100, 50, 0, INF, 0, 0)}); }, false,
     0x7ca640eded4e6a49u},
    {"NaN ambient",
     [] { return flat(4, 3, NaN, {tile(0, 0, 4, 3, 9, 99, 199, -0.2, 0.7, 0.1, 0)}); }, false,
     0xb115f01f2d562105u},
    {"infinite ambients over outlines",
     [] {
         return flat(9, 4, INF,
                     {tile(0, 0, 4, 4, 9, 99, 199, -0.2, 0.7, 0.1, 0),
                      tile(5, 0, 9, 4, 9, 99, 199, -0.2, 0.7, 0.1, 0)},
                     {outline(0, 0, 9, 4, 0)});
     },
     true, 0xa36583a9fb450cc5u},
    {"odd ambients, subnormal and signed-zero coefficients",
     [] {
         return flat(11, 4, -0.75,
                     {tile(0, 0, 11, 2, 1, 2, 3, 5e-324, -5e-324, 2.2250738585072014e-308, -1e-310),
                      tile(0, 2, 11, 4, 255, 254, 253, -0.0, -0.0, -0.0, -0.0)});
     },
     false, 0x4a79d784738255a5u},
    {"bright ambient saturates",
     [] { return flat(7, 3, 1.5, {tile(0, 0, 7, 3, 180, 20, 90, -0.3, 1.1, -0.2, 0.4)}); }, false,
     0x8fd141f6e42a1f42u},
    {"steep gradient across many columns",
     // Wide enough for every vector width and an odd tail, starting at an
     // odd column; the slope sweeps the highlight across the row.
     [] {
         return flat(263, 3, 0.2,
                     {tile(1, 0, 262, 3, 240, 120, 60, -0.0037, 0.97, 0.25, -0.5),
                      tile(3.5, 1, 200.25, 2, 10, 200, 30, 1e-3, -0.3, 0, 0)});
     },
     false, 0x5a453d281b88cdd6u},
    {"fractional spans and the outline size table",
     [] {
         return flat(30, 10, 0.3,
                     {tile(1.2, 7, 5.7, 8, 50, 60, 70, 0, 0, 0, 0),
                      tile(1.5, 8, 2.5, 9, 50, 60, 70, 0, 0, 0, 0)},
                     {outline(0, 0, 1, 5, 0), outline(2, 0, 4, 2, 0), outline(5, 0, 8, 3, 0),
                      outline(9, 0, 13, 4, 0), outline(14, 0, 18, 4, 2), outline(19, 0, 24, 3, 1),
                      outline(24, 0, 30, 6, -1), outline(1.5, 5.5, 4.5, 8.5, 0),
                      outline(20, 5, 40, 40, 2)});
     },
     false, 0x232bd8289abe4ef3u},
    {"hostile edges and coefficients",
     [] {
         return flat(
             17, 13, 0.25,
             {tile(NaN, NaN, NaN, NaN, 70, 80, 90, -0.05, 0.4, -0.05, 0.3),
              tile(-INF, 2, INF, 3, 200, 10, 10, 1e308, -1e308, 1e308, 1e308),
              tile(INF, 0, 5, 5, 1, 1, 1, 0, 0, 0, 0), tile(2, 2, -INF, 4, 1, 1, 1, 0, 0, 0, 0),
              tile(-2147483649.0, 5, 2147483648.0, 7, 30, 60, 90, 1e200, 0, -1e200, 0),
              tile(3, 8, 14, 12, 90, 60, 30, NaN, 0, 0, -INF),
              tile(4, 9, 8, 11, 255, 0, 255, 0, 1e154, 0, 1e154)},
             {outline(-INF, -INF, INF, INF, std::numeric_limits<int32_t>::min()),
              outline(2147483647.0, 0, -2147483649.0, 3, std::numeric_limits<int32_t>::max()),
              outline(-5, -5, 3, 3, 1), outline(2, NaN, NaN, 12, 5)});
     },
     false, 0x1124e2d0aea783bfu},
    {"nested scene", [] { return nested_scene(1, 160, 100, 6); }, false, 0xb4ee2203a6ca8b0cu},
    {"nested scene as an overlay", [] { return nested_scene(2, 61, 37); }, true,
     0x39c3de42e1a6f89fu},
};

// The committed digests assume pixels written over this pattern.
void prefill(std::vector<uint8_t> &buf) {
    for (size_t i = 0; i < buf.size(); ++i) buf[i] = uint8_t(i * 151u + 17u);
}

uint64_t digest_of(const DigestCase &c, tamrix::KernelId kernel) {
    const Scene s = c.make();
    std::vector<uint8_t> buf(s.canvas_bytes());
    prefill(buf);
    EXPECT_TRUE(tamrix::render(s.args(buf.data()), !c.overlay, kernel));
    return fnv1a(buf.data(), buf.size());
}

class Digest : public KernelTest {};
TAMRIX_FOR_EACH_KERNEL(Digest);

TEST_P(Digest, ReproducesTheCommittedBytes) {
    for (const DigestCase &c : CASES) {
        const uint64_t got = digest_of(c, kernel());
        EXPECT_EQ(got, c.digest) << c.name << ": 0x" << std::hex << got;
    }
}

// The exported entry point (whatever kernel it picks here) against the same
// digests, scene and overlay alike.
TEST(DigestEntryPoints, ReproduceTheCommittedBytes) {
    for (const DigestCase &c : CASES) {
        const Scene s = c.make();
        std::vector<uint8_t> buf(s.canvas_bytes());
        prefill(buf);
        const auto entry = c.overlay ? tamrix_render_overlay : tamrix_render_scene;
        ASSERT_TRUE(entry(s.tiles.data(), int32_t(s.tiles.size()), s.outlines.data(),
                          int32_t(s.outlines.size()), s.width, s.height, s.ambient, 1, buf.data(),
                          buf.size()));
        EXPECT_EQ(fnv1a(buf.data(), buf.size()), c.digest) << c.name;
    }
}

}  // namespace
