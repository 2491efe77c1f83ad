// SPDX-License-Identifier: MIT
// What every layout holds, on random trees: the records tile the rectangle
// exactly, each inside its group's frame (and below its band for a name);
// areas follow weights within the rounding's reach; no rectangle is thinner
// than a strip of its area across its group's shorter side; every label
// box lies inside its node, a group's in its frame, clear of its children.
// Extreme weights included.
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
// off, bytes-like weights or extreme ones; with `header_height`, bands for
// the groups' names.
std::vector<Sample> samples(int32_t header_height = 0) {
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
        s.opt.header_height = header_height;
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

// The band a group keeps for its name: the top `band` rows of its inside,
// when that is at least four bands wide and four high.
tamrix_layout_rect band_of(const tamrix_layout_rect &inner, int32_t band) {
    if (band <= 0 || inner.x1 - inner.x0 < 4 * band || inner.y1 - inner.y0 < 4 * band)
        return tamrix_layout_rect{0, 0, 0, 0};
    return tamrix_layout_rect{inner.x0, inner.y0, inner.x1, inner.y0 + band};
}

// What a group's children share: its inside, less its band.
tamrix_layout_rect children_area(const tamrix_layout_rect &r, int32_t depth,
                                 const tamrix_layout_options &opt) {
    tamrix_layout_rect in = inner_of(r, depth, opt.frames != 0);
    const tamrix_layout_rect band = band_of(in, opt.header_height);
    if (!is_empty(band)) in.y0 = band.y1;
    return in;
}

bool overlap(const tamrix_layout_rect &a, const tamrix_layout_rect &b) {
    return !is_empty(a) && !is_empty(b) && a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

bool inside(const tamrix_layout_rect &a, const tamrix_layout_rect &b) {
    return a.x0 >= b.x0 && a.y0 >= b.y0 && a.x1 <= b.x1 && a.y1 <= b.y1;
}

std::vector<int32_t> depths(const Tree &t) {
    std::vector<int32_t> d(t.size(), 0);
    for (size_t i = 1; i < t.size(); ++i) d[i] = d[size_t(t[i].parent)] + 1;
    return d;
}

// Every pixel of the rectangle belongs to exactly one tile, frame or band
// (a group too small for anything inside its frame counts whole), and every
// record lies inside its group's frame, below its band.
TEST(LayoutGeometry, RecordsTileTheRectangleExactly) {
    std::vector<Sample> all = samples(), banded = samples(7);
    all.insert(all.end(), banded.begin(), banded.end());
    for (const Sample &s : all) {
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
        for (size_t n = 0; n < s.tree.size(); ++n)
            if (s.tree[n].is_group && !is_empty(l.rects[n]))
                paint(
                    band_of(inner_of(l.rects[n], depth[n], s.opt.frames != 0), s.opt.header_height),
                    nullptr);
        for (int32_t n : l.tile_nodes) paint(l.rects[size_t(n)], nullptr);
        EXPECT_EQ(std::count(owners.begin(), owners.end(), 1), int64_t(owners.size()))
            << s.tree.size() << " nodes: gaps " << std::count(owners.begin(), owners.end(), 0)
            << ", overlaps "
            << std::count_if(owners.begin(), owners.end(), [](uint8_t k) { return k > 1; });
        for (size_t n = 1; n < s.tree.size(); ++n) {
            if (is_empty(l.rects[n])) continue;
            const size_t p = size_t(s.tree[n].parent);
            EXPECT_TRUE(inside(l.rects[n], children_area(l.rects[p], depth[p], s.opt))) << n;
        }
    }
}

// The label boxes: none without a header height; else a group's is its
// band, inside its frame and clear of every child, given by the documented
// rule, and a leaf's is its tile when a line fits it. Each inside its
// node's rectangle and the canvas.
TEST(LayoutGeometry, LabelBoxesLieInsideTheirNodesClearOfChildren) {
    int64_t bands = 0, leaves = 0;
    for (int32_t header : {0, 1, 12, 30}) {
        for (const Sample &s : samples(header)) {
            const Layout l = lay_out(s.tree, s.opt);
            ASSERT_EQ(l.status, TAMRIX_LAYOUT_OK);
            const size_t n = s.tree.size();
            std::vector<tamrix_layout_rect> boxes(n, tamrix_layout_rect{-1, -1, -1, -1});
            ASSERT_EQ(tamrix_layout_label_boxes(s.tree.data(), int32_t(n), &s.opt, l.rects.data(),
                                                boxes.data()),
                      TAMRIX_LAYOUT_OK);
            const std::vector<int32_t> depth = depths(s.tree);
            const tamrix_layout_rect canvas{int32_t(s.opt.x0), int32_t(s.opt.y0), int32_t(s.opt.x1),
                                            int32_t(s.opt.y1)};
            for (size_t i = 0; i < n; ++i) {
                const tamrix_layout_rect &b = boxes[i], &r = l.rects[i];
                SCOPED_TRACE(testing::Message() << "header " << header << ", node " << i);
                if (is_empty(b)) {
                    EXPECT_TRUE(b.x0 == 0 && b.y0 == 0 && b.x1 == 0 && b.y1 == 0);
                } else {
                    EXPECT_TRUE(inside(b, r) && inside(b, canvas));
                    EXPECT_GE(b.y1 - b.y0, header);
                }
                if (s.tree[i].is_group) {
                    const tamrix_layout_rect in = inner_of(r, depth[i], s.opt.frames != 0);
                    const tamrix_layout_rect want = is_empty(r) ? r : band_of(in, header);
                    EXPECT_TRUE(same_bytes(&b, &want, sizeof b));
                    if (is_empty(b)) continue;
                    ++bands;
                    EXPECT_TRUE(inside(b, in));
                    EXPECT_EQ(b.y1 - b.y0, header);
                } else {
                    const bool fits = header > 0 && r.y1 - r.y0 >= header &&
                                      r.x1 - r.x0 >= TAMRIX_LAYOUT_LABEL_SPAN * header;
                    const tamrix_layout_rect want = fits ? r : tamrix_layout_rect{0, 0, 0, 0};
                    EXPECT_TRUE(same_bytes(&b, &want, sizeof b));
                    leaves += fits;
                }
            }
            for (size_t i = 1; i < n; ++i) {
                if (is_empty(l.rects[i])) continue;
                EXPECT_FALSE(overlap(l.rects[i], boxes[size_t(s.tree[i].parent)])) << i;
            }
        }
    }
    EXPECT_GT(bands, 200);
    EXPECT_GT(leaves, 200);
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
    std::vector<Sample> all = samples(), banded = samples(9);
    all.insert(all.end(), banded.begin(), banded.end());
    for (const Sample &s : all) {
        const Layout l = lay_out(s.tree, s.opt);
        const std::vector<double> weight = effective_weights(s.tree);
        const std::vector<int32_t> depth = depths(s.tree);
        for (size_t n = 1; n < s.tree.size(); ++n) {
            const tamrix_layout_rect &r = l.rects[n];
            if (is_empty(r)) continue;
            const size_t p = size_t(s.tree[n].parent);
            const tamrix_layout_rect in = children_area(l.rects[p], depth[p], s.opt);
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
