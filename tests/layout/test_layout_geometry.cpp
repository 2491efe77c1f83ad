// SPDX-License-Identifier: MIT
// What every layout holds, on random trees: the records tile the rectangle
// exactly, each inside its group's frame; areas follow weights within the
// rounding's reach; no rectangle is thinner than a strip of its area across
// its group's shorter side. Extreme weights included.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "layout_records.h"

namespace {

using namespace layout_test;
using tamrix_test::Random;

struct Sample {
    Tree tree;
    tamrix_layout_options opt;
};

// Random trees on random rectangles (negative corners too), frames on and
// off, bytes-like weights or extreme ones.
std::vector<Sample> samples() {
    std::vector<Sample> out;
    Random rng(0x9e0);
    for (int i = 0; i < 40; ++i) {
        tamrix_test::TreeShape shape;
        shape.nodes = 2 + rng.below(4000);
        shape.group_percent = 5 + rng.below(25);
        shape.extreme = i % 4 == 3;
        Sample s;
        s.tree = tamrix_test::random_tree(rng, shape);
        const int32_t width = 1 + rng.below(700), height = 1 + rng.below(500);
        s.opt = options(width, height);
        const double dx = rng.below(200) - 100, dy = rng.below(200) - 100;
        s.opt.x0 += dx, s.opt.x1 += dx, s.opt.y0 += dy, s.opt.y1 += dy;
        s.opt.frames = i % 3 != 2;
        out.push_back(s);
    }
    return out;
}

// The area inside a group's frame.
tamrix_layout_rect inner_of(const tamrix_layout_rect &r, int32_t depth, bool frames) {
    const int32_t t = !frames ? 0 : depth < 2 ? 2 : 1;
    return tamrix_layout_rect{r.x0 + t, r.y0 + t, r.x1 - t, r.y1 - t};
}

bool is_empty(const tamrix_layout_rect &r) {
    return r.x1 <= r.x0 || r.y1 <= r.y0;
}

bool inside(const tamrix_layout_rect &a, const tamrix_layout_rect &b) {
    return a.x0 >= b.x0 && a.y0 >= b.y0 && a.x1 <= b.x1 && a.y1 <= b.y1;
}

std::vector<int32_t> depths(const Tree &t) {
    std::vector<int32_t> d(t.size(), 0);
    for (size_t i = 1; i < t.size(); ++i) d[i] = d[size_t(t[i].parent)] + 1;
    return d;
}

// Every pixel of the rectangle belongs to exactly one tile or frame (a group
// too small for anything inside its frame counts whole), and every record
// lies inside its group's frame.
TEST(LayoutGeometry, RecordsTileTheRectangleExactly) {
    for (const Sample &s : samples()) {
        const Layout l = lay_out(s.tree, s.opt);
        ASSERT_EQ(l.status, TAMRIX_LAYOUT_OK);
        const std::vector<int32_t> depth = depths(s.tree);
        const int32_t x0 = int32_t(s.opt.x0), y0 = int32_t(s.opt.y0);
        const int32_t w = int32_t(s.opt.x1) - x0, h = int32_t(s.opt.y1) - y0;
        std::vector<uint8_t> owners(size_t(w) * size_t(h), 0);
        auto paint = [&](const tamrix_layout_rect &r, const tamrix_layout_rect *hole) {
            for (int32_t y = r.y0; y < r.y1; ++y)
                for (int32_t x = r.x0; x < r.x1; ++x)
                    if (!hole || !(x >= hole->x0 && x < hole->x1 && y >= hole->y0 && y < hole->y1))
                        ++owners[size_t(y - y0) * size_t(w) + size_t(x - x0)];
        };
        for (int32_t n : l.outline_nodes) {
            const tamrix_layout_rect in = inner_of(l.rects[size_t(n)], depth[size_t(n)], true);
            paint(l.rects[size_t(n)], is_empty(in) ? nullptr : &in);
        }
        for (int32_t n : l.tile_nodes) paint(l.rects[size_t(n)], nullptr);
        EXPECT_EQ(std::count(owners.begin(), owners.end(), 1), int64_t(owners.size()))
            << s.tree.size() << " nodes: gaps " << std::count(owners.begin(), owners.end(), 0)
            << ", overlaps "
            << std::count_if(owners.begin(), owners.end(), [](uint8_t k) { return k > 1; });
        for (size_t n = 1; n < s.tree.size(); ++n) {
            if (is_empty(l.rects[n])) continue;
            const size_t p = size_t(s.tree[n].parent);
            EXPECT_TRUE(inside(l.rects[n], inner_of(l.rects[p], depth[p], s.opt.frames != 0))) << n;
        }
    }
}

// On the widest rectangle there is, 2^32 - 1 pixels a side, where a double
// holds a coordinate to 2^-22 of a pixel, the rows' rounding errors add up
// to hundreds of square pixels: the last row, a pixel thin, still ends at
// the far side, and the children still tile the area inside the frame.
TEST(LayoutGeometry, TheWidestRectangleIsTiledToo) {
    using tamrix_test::group;
    using tamrix_test::leaf;
    Tree tree = {group(-1), group(0), leaf(1, 13364)};
    for (int i = 0; i < 12; ++i) tree.push_back(leaf(1, 1e-8));
    for (double w : {1e-20, 28769.0, 6.0, 221.0, 36871.0, 25072.0}) tree.push_back(leaf(1, w));
    tamrix_layout_options opt = options(0, 0);
    opt.x0 = opt.y0 = -2147483648.0;
    opt.x1 = opt.y1 = 2147483647.0;
    const Layout l = lay_out(tree, opt);
    ASSERT_EQ(l.status, TAMRIX_LAYOUT_OK);
    __extension__ typedef unsigned __int128 Area;
    Area covered = 0;
    for (const tamrix_tile &t : l.tiles)
        covered += Area(uint64_t(t.x1 - t.x0)) * uint64_t(t.y1 - t.y0);
    const Area inside =
        Area(uint64_t(2147483643.0 + 2147483644.0)) * uint64_t(2147483643.0 + 2147483644.0);
    EXPECT_TRUE(covered == inside) << "short by " << double(inside - covered) << " pixels";
}

// Rounding moves each edge by at most half a pixel, so a rectangle w x h
// holds its exact share of its group's area to within w + h + 1 pixels; and
// before rounding, no rectangle of area a is longer and thinner than a
// strip across the shorter side S of its group's area: its aspect ratio is
// at most max(S^2 / a, a / S^2). Measured on the rounded rectangles, the
// ratio before rounding is at least (long - 1) / (short + 1).
TEST(LayoutGeometry, AreasFollowWeightsAndRowsStaySquare) {
    int64_t checked = 0;
    for (const Sample &s : samples()) {
        const Layout l = lay_out(s.tree, s.opt);
        const std::vector<double> weight = effective_weights(s.tree);
        const std::vector<int32_t> depth = depths(s.tree);
        for (size_t n = 1; n < s.tree.size(); ++n) {
            const tamrix_layout_rect &r = l.rects[n];
            if (is_empty(r)) continue;
            const size_t p = size_t(s.tree[n].parent);
            const tamrix_layout_rect in = inner_of(l.rects[p], depth[p], s.opt.frames != 0);
            const double iw = in.x1 - in.x0, ih = in.y1 - in.y0;
            const double exact = weight[n] / weight[p] * (iw * ih);
            const double w = r.x1 - r.x0, h = r.y1 - r.y0;
            EXPECT_LE(std::abs(w * h - exact), w + h + 1) << n;
            const double side = std::min(iw, ih);
            const double bound = std::max(side * side / exact, exact / (side * side));
            EXPECT_LE((std::max(w, h) - 1) / (std::min(w, h) + 1), bound * (1 + 1e-9)) << n;
            ++checked;
        }
    }
    EXPECT_GT(checked, 10000);
}

}  // namespace
