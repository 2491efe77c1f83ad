// SPDX-License-Identifier: MIT
// Region rendering: inside the region the plain call's bytes, outside the
// buffer as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <thread>

#include "tamrix_test/random.h"
#include "tamrix_test/records.h"
#include "tamrix_test/scenes.h"

using namespace tamrix_test;

namespace {

// As a tile edge, NaN opens that side to the canvas border; Refusals uses it for a tile that
// covers everything.
const double NaN = std::numeric_limits<double>::quiet_NaN();

// Twenty tiles over a dozen outlines, hostile edges among them.
Scene region_scene(Random &rng, int w, int h) {
    Scene s = tamrix_test::random_scene(rng, w, h, 20, 12);
    s.ambient = 0.15;
    return s;
}

// Renders `region` over a patterned buffer and checks it against the plain
// render of the same scene.
void check_region(const Scene &s, int w, int h, bool scene, int rx, int ry, int rw, int rh) {
    Image plain(w, h), got(w, h);
    // Both buffers need the same start, since an overlay keeps old bytes where nothing is drawn.
    // 13 is odd, so the pattern runs through all 256 byte values before repeating, and a pixel
    // written in the wrong place is unlikely to match.
    for (size_t i = 0; i < got.bytes.size(); ++i) plain.bytes[i] = got.bytes[i] = uint8_t(i * 13);
    // Copied before the region call, because args(got) hands out got's own pixels to write to.
    const Image before = got;
    // A failed ASSERT returns from this helper alone; the calling test carries on with its next
    // region.
    ASSERT_TRUE(render(s, plain, tamrix::best_kernel(), scene));
    const tamrix::RenderArgs a = s.args(got);
    auto fn = scene ? tamrix_render_scene_region : tamrix_render_overlay_region;
    ASSERT_TRUE(fn(a.tiles, a.tile_count, a.outlines, a.outline_count, w, h, a.ambient,
                   a.show_outlines, a.pixels, a.pixels_len, rx, ry, rw, rh));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The region is half-open: with rx = 3 and rw = 17, columns 3 to 19 are inside and
            // column 20 must keep its old bytes.
            const bool inside = x >= rx && x < rx + rw && y >= ry && y < ry + rh;
            ASSERT_EQ(got.at(x, y), inside ? plain.at(x, y) : before.at(x, y))
                << "region " << rx << "," << ry << " " << rw << "x" << rh << " pixel " << x << ","
                << y;
        }
}

TEST(Region, MatchesPlainRenderInsideAndTouchesNothingOutside) {
    Random rng(7);
    const int w = 23, h = 17;
    // The whole canvas, single corner pixels, one row, one column, bands along the left, right and
    // bottom borders, and a block that touches no border.
    struct R {
        int x, y, w, h;
    } fixed[] = {{0, 0, w, h}, {0, 0, 1, 1},     {w - 1, h - 1, 1, 1}, {0, 5, w, 1},  {4, 0, 1, h},
                 {0, 0, 5, h}, {w - 5, 0, 5, h}, {0, h - 3, w, 3},     {3, 2, 17, 11}};
    for (int round = 0; round < 8; ++round) {
        const Scene s = region_scene(rng, w, h);
        for (const R &r : fixed)
            for (bool scene : {true, false}) check_region(s, w, h, scene, r.x, r.y, r.w, r.h);
        for (int i = 0; i < 10; ++i) {
            const int rx = rng.below(w), ry = rng.below(h);
            // Sizes start at 1 and are bounded by what is left of the canvas, so each random
            // region is non-empty and valid: at rx = 20 the width is at most 3.
            const int rw = 1 + rng.below(w - rx), rh = 1 + rng.below(h - ry);
            check_region(s, w, h, rng.below(2) == 0, rx, ry, rw, rh);
        }
    }
}

TEST(Region, FramesCutAcrossAtEveryRow) {
    // Frames of one and two rings, 2 to 9 rows high, whose columns lie in a
    // full-width band, cut by bands starting at every row and of every
    // height: a band draws the frame's rows in it and nothing else.
    const int w = 14, h = 12;
    // n runs on across both levels, so the 16 frames differ in place and width as well as height.
    int n = 0;
    for (int level : {0, 2})
        for (int fh = 2; fh <= 9; ++fh, ++n) {
            // One frame at a time: others would hide a wrong pixel.
            Scene s;
            s.width = w;
            s.height = h;
            // x is at most 6, the width at most 6, y at most 2 and the height at most 9, so a
            // frame fits the 14 x 12 canvas and just the band cuts it. For n = 13 it spans columns
            // 6 to 10 from row 1.
            const double x = n % 7, y = n % 3;
            s.outlines.push_back(outline(x, y, x + 2 + n % 5, y + fh, level));
            for (int y0 = 0; y0 < h; ++y0)
                for (int bh = 1; y0 + bh <= h; ++bh) check_region(s, w, h, false, 0, y0, w, bh);
        }
}

TEST(Region, BandsFromManyThreadsGiveThePlainRender) {
    Random rng(99);
    const int w = 61, h = 47;
    const Scene s = region_scene(rng, w, h);
    Image plain(w, h);
    ASSERT_TRUE(render(s, plain, tamrix::best_kernel()));
    // 47 bands give one row each; 60 bands over 47 rows leave 13 of them empty.
    for (int bands : {1, 2, 3, 7, 47, 60}) {
        // The fill differs from plain's starting bytes, so a row that no band rendered would show
        // up in the final comparison.
        Image img(w, h, 0x5A);
        // Every thread reads this one record and writes to the same buffer. That works because a
        // band's end is the next band's start, so their rows do not overlap.
        const tamrix::RenderArgs a = s.args(img);
        std::vector<std::thread> threads;
        // One char per thread, sized before the threads start. std::vector<bool> packs flags into
        // shared words, and writing neighbouring flags from different threads would be a data
        // race.
        std::vector<char> ok(size_t(bands), 0);
        for (int b = 0; b < bands; ++b)
            threads.emplace_back([&, b] {
                // Uneven cut: more bands than rows leaves some empty.
                const int y0 = h * b / bands, y1 = h * (b + 1) / bands;
                ok[size_t(b)] = tamrix_render_scene_region(
                    a.tiles, a.tile_count, a.outlines, a.outline_count, w, h, a.ambient,
                    a.show_outlines, a.pixels, a.pixels_len, 0, y0, w, y1 - y0);
            });
        // All threads must have finished before ok and img are read, and before they go out of
        // scope.
        for (auto &t : threads) t.join();
        // Empty bands count too: a region of height 0 has to return true.
        EXPECT_EQ(std::count(ok.begin(), ok.end(), 1), bands) << bands;
        EXPECT_EQ(img.bytes, plain.bytes) << bands << " bands";
    }
}

TEST(Region, Refusals) {
    // Bounds are checked even when the region is empty: 6 + 4 passes width 8, so it is refused
    // despite height 0, while a start at exactly (8, 6) with no size is accepted. In the overflow
    // case 4 + 2147483647 does not fit int32; a wrapped negative sum would look as if it were in
    // range.
    struct Case {
        const char *what;
        int32_t w, h, rx, ry, rw, rh;
        bool accepted;
    } cases[] = {
        {"whole canvas", 8, 6, 0, 0, 8, 6, true},
        {"empty width is a no-op", 8, 6, 2, 2, 0, 3, true},
        {"empty height at the far corner", 8, 6, 8, 6, 0, 0, true},
        {"empty but wider than the canvas", 8, 6, 6, 0, 4, 0, false},
        {"negative width", 8, 6, 2, 2, -1, 3, false},
        {"negative height", 8, 6, 2, 2, 3, -1, false},
        {"negative x", 8, 6, -1, 0, 3, 3, false},
        {"negative y", 8, 6, 0, -1, 3, 3, false},
        {"past the right edge", 8, 6, 6, 0, 3, 3, false},
        {"past the bottom edge", 8, 6, 0, 4, 3, 3, false},
        {"start beyond the canvas", 8, 6, 9, 0, 0, 1, false},
        {"overflowing sum", 8, 6, 4, 0, std::numeric_limits<int32_t>::max(), 1, false},
        {"canvas refused first", 0, 6, 0, 0, 0, 0, false},
    };
    for (const Case &c : cases)
        for (auto fn : {tamrix_render_scene_region, tamrix_render_overlay_region}) {
            std::vector<uint8_t> buf(8 * 6 * 4, 0xC3);
            // The tile covers the whole canvas, so a call that drew anything would change the 0xC3
            // fill.
            const tamrix_tile t = tile(NaN, NaN, NaN, NaN, 1, 2, 3);
            const bool r = fn(&t, 1, nullptr, 0, c.w, c.h, 0.2, 1, buf.data(), buf.size(), c.rx,
                              c.ry, c.rw, c.rh);
            EXPECT_EQ(r, c.accepted) << c.what;
            // A refused call and an accepted empty one must both leave the buffer alone; they
            // differ in the return value.
            if (!c.accepted || c.rw == 0 || c.rh == 0) {
                EXPECT_EQ(buf, std::vector<uint8_t>(buf.size(), 0xC3)) << c.what;
            }
        }
}

}  // namespace
