// SPDX-License-Identifier: MIT
// How lit the tool's pictures are: on a generated tree as deep as a system
// directory, drawn as the tool draws it at 1920x1080, few 64-pixel blocks
// of cushions are dark, none very dark, and the cushions still show (the
// same figures scripts/brightness.py measures on real trees). Without the
// bound on the slope files inherit, the same tree fails them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "palette.h"
#include "scene.h"
#include "tamrix_renderer.h"
#include "tree.h"

namespace {

using treemap::Tree;

// A directory tree of `depth` levels below the root, from a fixed linear
// congruential sequence: each directory a few files of sizes spread over
// six orders of magnitude (named with common extensions, so coloured as
// the tool colours them) and a few subdirectories.
struct Generator {
    uint64_t x = 0x5eed;
    uint32_t next(uint32_t below) {
        x = x * 6364136223846793005u + 1442695040888963407u;
        return uint32_t(x >> 33) % below;
    }
    // Breadth first: the tree takes a directory's children together.
    void fill(Tree &t, int depth) {
        static const char *const EXT[] = {".so", ".h",   ".png",  ".py", ".txt",  "",     ".gz",
                                          ".mo", ".svg", ".html", ".c",  ".json", ".ttf", ".1"};
        std::vector<std::pair<uint32_t, int>> level{{0, depth}}, below;
        while (!level.empty()) {
            for (const auto &[dir, left] : level) {
                const uint32_t files = 2 + next(12);
                for (uint32_t i = 0; i < files; ++i) {
                    const uint64_t size = uint64_t(1) << (6 + next(18));
                    t.add_child(dir, "f" + std::to_string(i) + EXT[next(std::size(EXT))], false,
                                size + next(1000));
                }
                if (left == 0) continue;
                const uint32_t dirs = 1 + next(4);
                for (uint32_t i = 0; i < dirs; ++i)
                    below.emplace_back(t.add_child(dir, "d" + std::to_string(i), true), left - 1);
            }
            level.swap(below);
            below.clear();
        }
    }
};

struct Figures {
    // The least x slope plus y slope at the pixel centres of any tile's
    // corners: the surface faces away from the light, up and to the left,
    // where that sum is -2 or less.
    double least_slope_sum = 0;
    size_t blocks = 0;
    double dark_share = 0;  // of the blocks, with a median under 100
    int darkest = 255;      // the lowest median
    int median_spread = 0;  // the median of the 95th minus 5th percentiles
};

// The brightness (highest channel) of the tile pixels of each 64 x 64
// block that is mostly tiles: not the frames' colour nor the background.
Figures measure(const std::vector<uint8_t> &px, int width, int height) {
    const int B = 64;
    std::vector<int> medians, spreads;
    for (int by = 0; by + B <= height; by += B)
        for (int bx = 0; bx + B <= width; bx += B) {
            std::vector<int> v;
            for (int y = by; y < by + B; ++y)
                for (int x = bx; x < bx + B; ++x) {
                    const uint8_t *p = &px[(size_t(y) * width + x) * 4];
                    const bool frame = p[0] == 0x0f && p[1] == 0x0f && p[2] == 0x1a;
                    const bool background = p[0] == 0x2e && p[1] == 0x1a && p[2] == 0x1a;
                    if (!frame && !background) v.push_back(std::max({p[0], p[1], p[2]}));
                }
            if (2 * v.size() <= size_t(B * B)) continue;
            std::sort(v.begin(), v.end());
            const auto at = [&](double q) {
                return v[std::min(v.size() - 1, size_t(q * v.size()))];
            };
            medians.push_back(at(0.5));
            spreads.push_back(at(0.95) - at(0.05));
        }
    Figures f;
    f.blocks = medians.size();
    if (medians.empty()) return f;
    f.dark_share =
        double(std::count_if(medians.begin(), medians.end(), [](int m) { return m < 100; })) /
        double(medians.size());
    f.darkest = *std::min_element(medians.begin(), medians.end());
    std::sort(spreads.begin(), spreads.end());
    f.median_spread = spreads[spreads.size() / 2];
    return f;
}

Figures picture_of(const Tree &t, const treemap::LayoutOptions &opt) {
    const std::vector<uint64_t> w = treemap::layout_weights(t, false);
    const treemap::Palette palette(t, w);
    const treemap::Scene s = treemap::build_scene(t, palette, w, opt);
    double least = 0;
    for (const tamrix_tile &t : s.tiles)
        for (double x : {t.x0, t.x1 - 1})
            for (double y : {t.y0, t.y1 - 1})
                least = std::min(least, 2 * t.quad_x * x + t.lin_x + 2 * t.quad_y * y + t.lin_y);
    std::vector<uint8_t> px(size_t(opt.width) * opt.height * 4);
    EXPECT_TRUE(tamrix_render_scene(s.tiles.data(), int32_t(s.tiles.size()), s.outlines.data(),
                                    int32_t(s.outlines.size()), opt.width, opt.height, 0.2, 1,
                                    px.data(), px.size()));
    Figures f = measure(px, opt.width, opt.height);
    f.least_slope_sum = least;
    return f;
}

TEST(Brightness, DeepTreesKeepTheirCornersLitAndTheirCushions) {
    Tree t;
    t.set_root("root", true);
    Generator g;
    g.fill(t, 9);
    t.sum_sizes();
    ASSERT_GT(t.size(), 20000u);

    const treemap::LayoutOptions tool;  // the tool's options, at 1920x1080
    const Figures lit = picture_of(t, tool);
    EXPECT_GT(lit.blocks, 400u);
    EXPECT_LE(lit.dark_share, 0.05);
    EXPECT_GE(lit.darkest, 70);
    EXPECT_GE(lit.median_spread, 25);
    EXPECT_GT(lit.least_slope_sum, -2);  // no pixel of any file faces away

    treemap::LayoutOptions unbounded = tool;
    unbounded.inherited_slope_limit = 0;
    const Figures dim = picture_of(t, unbounded);
    EXPECT_TRUE(dim.dark_share > 0.05 || dim.darkest < 70)
        << dim.dark_share << " dark, darkest " << dim.darkest;
    EXPECT_LT(dim.least_slope_sum, -2);
}

}  // namespace
