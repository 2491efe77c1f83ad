// SPDX-License-Identifier: MIT
// The layout's interface: the defaults, every refusal with its code and
// node, the two-call sizing that never writes past a capacity, what each
// option does, calls on several threads at once and the stack a call
// takes.
#include <float.h>
#include <gtest/gtest.h>
#include <stdio.h>

#include <functional>
#include <limits>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "layout_records.h"
#include "tamrix_test/guarded_buffer.h"
#include "tamrix_test/stack_probe.h"

namespace {

using namespace layout_test;
using tamrix_test::group;
using tamrix_test::leaf;
using tamrix_test::Random;

const double NaN = std::numeric_limits<double>::quiet_NaN();
const double INF = std::numeric_limits<double>::infinity();

TEST(LayoutOptions, InitSetsTheDocumentedDefaults) {
    static_assert(sizeof(tamrix_layout_node) == 16, "node");
    static_assert(sizeof(tamrix_layout_options) == 80, "options");
    static_assert(sizeof(tamrix_layout_rect) == 16, "rect");
    static_assert(sizeof(tamrix_layout_result) == 12, "result");
    tamrix_layout_options o;
    memset(&o, 0xAB, sizeof o);
    tamrix_layout_options_init(&o, 640, 480);
    EXPECT_EQ(o.size, 80u);
    EXPECT_EQ(o.frames, 1);
    EXPECT_EQ(std::vector<double>({o.x0, o.y0, o.x1, o.y1}), std::vector<double>({0, 0, 640, 480}));
    EXPECT_EQ(o.ridge_height, 0.12);
    EXPECT_EQ(o.ridge_falloff, 0.85);
    EXPECT_EQ(o.order, TAMRIX_LAYOUT_LARGEST_FIRST);
    EXPECT_EQ(o.min_leaf_size, 1);
    EXPECT_EQ(o.header_height, 0);
    EXPECT_EQ(o.inherited_slope_limit, 0);
    tamrix_layout_options_init(nullptr, 1, 1);  // ignored
}

TEST(LayoutStatus, EveryCodeHasItsOwnText) {
    std::set<std::string> seen;
    for (int32_t s = TAMRIX_LAYOUT_ERROR_CUSHION; s <= TAMRIX_LAYOUT_TRUNCATED; ++s) {
        const std::string text = tamrix_layout_status_string(s);
        EXPECT_FALSE(text.empty()) << s;
        EXPECT_TRUE(seen.insert(text).second) << s << ": " << text;
    }
    EXPECT_STREQ(tamrix_layout_status_string(2), "unknown status");
    EXPECT_STREQ(tamrix_layout_status_string(INT32_MIN), "unknown status");
}

// A small tree with a bit of everything: node 0 the root, 1 a group, 2 to
// 4 its leaves, 5 a leaf of the root.
Tree small_tree() {
    return {group(-1), group(0), leaf(1, 3), leaf(1, 2), leaf(1, 1), leaf(0, 4)};
}

// The arguments of one call, changed one at a time by the refusal cases.
struct Call {
    Tree nodes = small_tree();
    const tamrix_layout_node *node_ptr = nullptr;  // null: nodes.data()
    bool null_nodes = false;
    int32_t node_count = 6;
    tamrix_layout_options opt = options(100, 50);
    bool null_options = false;
    bool null_tiles = false, null_outlines = false;
    int32_t tile_capacity = 6, outline_capacity = 6;
};

TEST(LayoutRefusals, EachGetsItsCodeAndNodeAndWritesNothing) {
    struct Case {
        const char *what;
        std::function<void(Call &)> change;
        int32_t status;
        int32_t node;
    };
    const Case cases[] = {
        {"null options", [](Call &c) { c.null_options = true; }, TAMRIX_LAYOUT_ERROR_NULL, -1},
        {"null nodes", [](Call &c) { c.null_nodes = true; }, TAMRIX_LAYOUT_ERROR_NULL, -1},
        {"null tiles", [](Call &c) { c.null_tiles = true; }, TAMRIX_LAYOUT_ERROR_NULL, -1},
        {"null outlines", [](Call &c) { c.null_outlines = true; }, TAMRIX_LAYOUT_ERROR_NULL, -1},
        {"negative node count", [](Call &c) { c.node_count = -1; }, TAMRIX_LAYOUT_ERROR_COUNT, -1},
        {"negative count, null nodes", [](Call &c) { c.node_count = -1, c.null_nodes = true; },
         TAMRIX_LAYOUT_ERROR_COUNT, -1},
        {"negative tile capacity", [](Call &c) { c.tile_capacity = -1; }, TAMRIX_LAYOUT_ERROR_COUNT,
         -1},
        {"negative outline capacity", [](Call &c) { c.outline_capacity = INT32_MIN; },
         TAMRIX_LAYOUT_ERROR_COUNT, -1},
        {"options size 0", [](Call &c) { c.opt.size = 0; }, TAMRIX_LAYOUT_ERROR_OPTIONS_SIZE, -1},
        {"options size 63", [](Call &c) { c.opt.size = 63; }, TAMRIX_LAYOUT_ERROR_OPTIONS_SIZE, -1},
        {"options size 68", [](Call &c) { c.opt.size = 68; }, TAMRIX_LAYOUT_ERROR_OPTIONS_SIZE, -1},
        {"options size 88", [](Call &c) { c.opt.size = 88; }, TAMRIX_LAYOUT_ERROR_OPTIONS_SIZE, -1},
        {"options size 64, an earlier version's", [](Call &c) { c.opt.size = 64; },
         TAMRIX_LAYOUT_OK, -1},
        {"options size 72, an earlier version's", [](Call &c) { c.opt.size = 72; },
         TAMRIX_LAYOUT_OK, -1},
        {"slope limit negative", [](Call &c) { c.opt.inherited_slope_limit = -0.5; },
         TAMRIX_LAYOUT_ERROR_OPTION, -1},
        {"slope limit NaN", [](Call &c) { c.opt.inherited_slope_limit = NaN; },
         TAMRIX_LAYOUT_ERROR_OPTION, -1},
        {"slope limit infinite", [](Call &c) { c.opt.inherited_slope_limit = INF; },
         TAMRIX_LAYOUT_ERROR_OPTION, -1},
        {"slope limit NaN, ignored past an earlier version's size",
         [](Call &c) { c.opt.size = 72, c.opt.inherited_slope_limit = NaN; }, TAMRIX_LAYOUT_OK, -1},
        {"header height negative", [](Call &c) { c.opt.header_height = -1; },
         TAMRIX_LAYOUT_ERROR_OPTION, -1},
        {"header height negative, ignored past an earlier version's size",
         [](Call &c) { c.opt.size = 64, c.opt.header_height = -1; }, TAMRIX_LAYOUT_OK, -1},
        {"ridge height NaN", [](Call &c) { c.opt.ridge_height = NaN; }, TAMRIX_LAYOUT_ERROR_OPTION,
         -1},
        {"ridge height infinite", [](Call &c) { c.opt.ridge_height = -INF; },
         TAMRIX_LAYOUT_ERROR_OPTION, -1},
        {"falloff infinite", [](Call &c) { c.opt.ridge_falloff = INF; }, TAMRIX_LAYOUT_ERROR_OPTION,
         -1},
        {"order 2", [](Call &c) { c.opt.order = 2; }, TAMRIX_LAYOUT_ERROR_OPTION, -1},
        {"order -1", [](Call &c) { c.opt.order = -1; }, TAMRIX_LAYOUT_ERROR_OPTION, -1},
        {"x0 NaN", [](Call &c) { c.opt.x0 = NaN; }, TAMRIX_LAYOUT_ERROR_RECT, -1},
        {"y1 infinite", [](Call &c) { c.opt.y1 = INF; }, TAMRIX_LAYOUT_ERROR_RECT, -1},
        {"x1 before x0", [](Call &c) { c.opt.x0 = 101; }, TAMRIX_LAYOUT_ERROR_RECT, -1},
        {"y1 before y0", [](Call &c) { c.opt.y0 = 50.25, c.opt.y1 = 50.125; },
         TAMRIX_LAYOUT_ERROR_RECT, -1},
        {"x1 rounds to 2^31", [](Call &c) { c.opt.x1 = 2147483647.5; }, TAMRIX_LAYOUT_ERROR_RECT,
         -1},
        {"x0 rounds below -2^31", [](Call &c) { c.opt.x0 = -2147483648.75; },
         TAMRIX_LAYOUT_ERROR_RECT, -1},
        {"root with a parent", [](Call &c) { c.nodes[0].parent = 0; }, TAMRIX_LAYOUT_ERROR_PARENT,
         0},
        {"root's parent -2", [](Call &c) { c.nodes[0].parent = -2; }, TAMRIX_LAYOUT_ERROR_PARENT,
         0},
        {"parent itself", [](Call &c) { c.nodes[3].parent = 3; }, TAMRIX_LAYOUT_ERROR_PARENT, 3},
        {"parent later", [](Call &c) { c.nodes[3].parent = 5; }, TAMRIX_LAYOUT_ERROR_PARENT, 3},
        {"parent out of range", [](Call &c) { c.nodes[3].parent = INT32_MAX; },
         TAMRIX_LAYOUT_ERROR_PARENT, 3},
        {"parent very negative", [](Call &c) { c.nodes[4].parent = INT32_MIN; },
         TAMRIX_LAYOUT_ERROR_PARENT, 4},
        {"a second root", [](Call &c) { c.nodes[2].parent = -1; }, TAMRIX_LAYOUT_ERROR_PARENT, 2},
        {"parent a leaf", [](Call &c) { c.nodes[5].parent = 2; }, TAMRIX_LAYOUT_ERROR_PARENT, 5},
        {"weight NaN", [](Call &c) { c.nodes[3].weight = NaN; }, TAMRIX_LAYOUT_ERROR_WEIGHT, 3},
        {"weight -NaN", [](Call &c) { c.nodes[3].weight = -NaN; }, TAMRIX_LAYOUT_ERROR_WEIGHT, 3},
        {"weight infinite", [](Call &c) { c.nodes[5].weight = INF; }, TAMRIX_LAYOUT_ERROR_WEIGHT,
         5},
        {"weight negative", [](Call &c) { c.nodes[2].weight = -1e-300; },
         TAMRIX_LAYOUT_ERROR_WEIGHT, 2},
        {"a group's weight NaN", [](Call &c) { c.nodes[1].weight = NaN; },
         TAMRIX_LAYOUT_ERROR_WEIGHT, 1},
        {"first fault in array order",
         [](Call &c) { c.nodes[4].weight = -1, c.nodes[2].parent = 7; }, TAMRIX_LAYOUT_ERROR_PARENT,
         2},
        {"a weight before a later node's parent",
         [](Call &c) { c.nodes[2].weight = -1, c.nodes[4].parent = 9; }, TAMRIX_LAYOUT_ERROR_WEIGHT,
         2},
        {"the parent before the weight",
         [](Call &c) { c.nodes[3].weight = NaN, c.nodes[3].parent = 4; },
         TAMRIX_LAYOUT_ERROR_PARENT, 3},
        {"sum past the largest double, named at the group",
         [](Call &c) { c.nodes[2].weight = DBL_MAX, c.nodes[3].weight = DBL_MAX / 2; },
         TAMRIX_LAYOUT_ERROR_OVERFLOW, 1},
        {"sum past the largest double at the root",
         [](Call &c) { c.nodes[2].weight = DBL_MAX / 2, c.nodes[5].weight = DBL_MAX; },
         TAMRIX_LAYOUT_ERROR_OVERFLOW, 0},
        // The first tile drawn is node 2's, the largest of group 1 (which
        // comes before leaf 5, the lighter).
        {"a ridge height that overflows the first tile's cushion",
         [](Call &c) { c.opt.ridge_height = 1e307; }, TAMRIX_LAYOUT_ERROR_CUSHION, 2},
        {"a ridge height whose linear coefficients alone overflow",
         [](Call &c) { c.opt.ridge_height = 2e306, c.opt.x0 = 1e9, c.opt.x1 = 1e9 + 100; },
         TAMRIX_LAYOUT_ERROR_CUSHION, 2},
        {"a high ridge that still fits the tree", [](Call &c) { c.opt.ridge_height = 1e300; },
         TAMRIX_LAYOUT_OK, -1},
        {"a falloff that overflows the ridges of the deepest level alone",
         [](Call &c) { c.opt.ridge_height = 1e200, c.opt.ridge_falloff = 1e100; },
         TAMRIX_LAYOUT_ERROR_CUSHION, 2},
        {"the same, the deepest leaves too small to be drawn",
         [](Call &c) {
             c.opt.ridge_height = 1e200, c.opt.ridge_falloff = 1e100, c.opt.min_leaf_size = 60;
         },
         TAMRIX_LAYOUT_OK, -1},
        {"a sum of exactly the largest double",
         [](Call &c) {
             c.nodes[2].weight = DBL_MAX / 2, c.nodes[3].weight = DBL_MAX / 2,
             c.nodes[4].weight = 0, c.nodes[5].weight = 0;
         },
         TAMRIX_LAYOUT_OK, -1},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        Call c;
        k.change(c);
        std::vector<tamrix_tile> tiles(6);
        std::vector<tamrix_outline> outlines(6);
        std::vector<int32_t> tile_nodes(6, -7), outline_nodes(6, -7);
        std::vector<tamrix_layout_rect> rects(6, tamrix_layout_rect{-7, -7, -7, -7});
        memset(tiles.data(), 0xAB, tiles.size() * sizeof(tamrix_tile));
        memset(outlines.data(), 0xAB, outlines.size() * sizeof(tamrix_outline));
        tamrix_layout_result r{-7, -7, -7};
        const int32_t status = tamrix_layout(
            c.null_nodes ? nullptr : c.nodes.data(), c.node_count,
            c.null_options ? nullptr : &c.opt, c.null_tiles ? nullptr : tiles.data(),
            tile_nodes.data(), c.tile_capacity, c.null_outlines ? nullptr : outlines.data(),
            outline_nodes.data(), c.outline_capacity, rects.data(), &r);
        EXPECT_EQ(status, k.status) << tamrix_layout_status_string(status);
        // The label boxes refuse what the layout does before it allocates.
        std::vector<tamrix_layout_rect> boxes(6, tamrix_layout_rect{-7, -7, -7, -7});
        const int32_t box_status = tamrix_layout_label_boxes(
            c.null_nodes ? nullptr : c.nodes.data(), c.node_count,
            c.null_options ? nullptr : &c.opt, rects.data(), boxes.data());
        const bool laid_out = k.status >= 0 || k.status == TAMRIX_LAYOUT_ERROR_OVERFLOW ||
                              k.status == TAMRIX_LAYOUT_ERROR_CUSHION || c.null_tiles ||
                              c.null_outlines || c.tile_capacity < 0 || c.outline_capacity < 0;
        EXPECT_EQ(box_status, laid_out ? TAMRIX_LAYOUT_OK : k.status);
        if (box_status != TAMRIX_LAYOUT_OK) {
            for (const tamrix_layout_rect &q : boxes) EXPECT_EQ(q.x0, -7);
        }
        if (k.status == TAMRIX_LAYOUT_OK) continue;
        EXPECT_EQ(r.error_node, k.node);
        EXPECT_EQ(r.tile_count, 0);
        EXPECT_EQ(r.outline_count, 0);
        for (const tamrix_tile &t : tiles) EXPECT_EQ(t.color[0], 0xAB);
        for (const tamrix_outline &o : outlines) EXPECT_EQ(o.pad0[0], 0xAB);
        for (int32_t n : tile_nodes) EXPECT_EQ(n, -7);
        for (int32_t n : outline_nodes) EXPECT_EQ(n, -7);
        for (const tamrix_layout_rect &q : rects) EXPECT_EQ(q.x0, -7);
    }
    // Without a result there is nowhere to say anything.
    const Tree t = small_tree();
    const tamrix_layout_options opt = options(10, 10);
    EXPECT_EQ(tamrix_layout(t.data(), 6, &opt, nullptr, nullptr, 0, nullptr, nullptr, 0, nullptr,
                            nullptr),
              TAMRIX_LAYOUT_ERROR_NULL);
}

// Nothing to lay out is no error: no nodes, or no room.
TEST(LayoutRefusals, EmptyTreesAndRectanglesDrawNothing) {
    const Tree t = small_tree();
    tamrix_layout_options opt = options(0, 50);
    Layout l = lay_out(t, opt);
    EXPECT_EQ(l.status, TAMRIX_LAYOUT_OK);
    EXPECT_EQ(l.result.tile_count + l.result.outline_count, 0);
    for (const tamrix_layout_rect &r : l.rects) EXPECT_EQ(r.x1, 0);
    opt = options(0, 0);
    opt.x0 = opt.x1 = 0.3;  // rounds to an empty range
    EXPECT_EQ(lay_out(t, opt).result.tile_count, 0);
    tamrix_layout_result r{-7, -7, -7};
    opt = options(10, 10);
    EXPECT_EQ(
        tamrix_layout(nullptr, 0, &opt, nullptr, nullptr, 0, nullptr, nullptr, 0, nullptr, &r),
        TAMRIX_LAYOUT_OK);
    EXPECT_EQ(r.tile_count, 0);
    EXPECT_EQ(r.error_node, -1);
}

// The snprintf convention: a first call with no arrays tells the counts, a
// second with arrays of exactly those sizes fills them; a capacity one short
// is filled with the first records and nothing past it. Every array here
// ends at a guard page, so one record written past it ends the test.
TEST(LayoutSizing, TwoCallsAndNeverPastACapacity) {
    Random rng(77);
    tamrix_test::TreeShape shape;
    shape.nodes = 2000;
    const Tree tree = tamrix_test::random_tree(rng, shape);
    const tamrix_layout_options opt = options(800, 600);
    const Layout full = lay_out(tree, opt);
    ASSERT_EQ(full.status, TAMRIX_LAYOUT_OK);
    ASSERT_GT(full.result.tile_count, 100);
    ASSERT_GT(full.result.outline_count, 10);

    tamrix_layout_result sizes;
    ASSERT_EQ(tamrix_layout(tree.data(), int32_t(tree.size()), &opt, nullptr, nullptr, 0, nullptr,
                            nullptr, 0, nullptr, &sizes),
              TAMRIX_LAYOUT_TRUNCATED);
    EXPECT_EQ(sizes.tile_count, full.result.tile_count);
    EXPECT_EQ(sizes.outline_count, full.result.outline_count);
    EXPECT_EQ(sizes.error_node, -1);

    for (int32_t short_by : {0, 1, 7}) {
        SCOPED_TRACE(testing::Message() << "arrays " << short_by << " records short");
        const int32_t tn = sizes.tile_count - short_by, on = sizes.outline_count - short_by;
        tamrix_test::GuardedBuffer tiles(size_t(tn) * sizeof(tamrix_tile)),
            tile_nodes(size_t(tn) * sizeof(int32_t)), outlines(size_t(on) * sizeof(tamrix_outline)),
            outline_nodes(size_t(on) * sizeof(int32_t));
        tamrix_layout_result r;
        const int32_t status = tamrix_layout(
            tree.data(), int32_t(tree.size()), &opt, reinterpret_cast<tamrix_tile *>(tiles.data()),
            reinterpret_cast<int32_t *>(tile_nodes.data()), tn,
            reinterpret_cast<tamrix_outline *>(outlines.data()),
            reinterpret_cast<int32_t *>(outline_nodes.data()), on, nullptr, &r);
        EXPECT_EQ(status, short_by == 0 ? TAMRIX_LAYOUT_OK : TAMRIX_LAYOUT_TRUNCATED);
        EXPECT_EQ(r.tile_count, full.result.tile_count);
        EXPECT_EQ(r.outline_count, full.result.outline_count);
        EXPECT_TRUE(same_bytes(tiles.data(), full.tiles.data(), tiles.size()));
        EXPECT_TRUE(same_bytes(tile_nodes.data(), full.tile_nodes.data(), tile_nodes.size()));
        EXPECT_TRUE(same_bytes(outlines.data(), full.outlines.data(), outlines.size()));
        EXPECT_TRUE(
            same_bytes(outline_nodes.data(), full.outline_nodes.data(), outline_nodes.size()));
    }
    // One array short is enough to say so; the other is filled whole.
    std::vector<tamrix_tile> tiles(size_t(sizes.tile_count));
    std::vector<tamrix_outline> outlines(size_t(sizes.outline_count) - 1);
    tamrix_layout_result r;
    EXPECT_EQ(tamrix_layout(tree.data(), int32_t(tree.size()), &opt, tiles.data(), nullptr,
                            int32_t(tiles.size()), outlines.data(), nullptr,
                            int32_t(outlines.size()), nullptr, &r),
              TAMRIX_LAYOUT_TRUNCATED);
    EXPECT_TRUE(same_bytes(tiles.data(), full.tiles.data(), tiles.size() * sizeof(tamrix_tile)));
}

// Every drawn node has its rectangle, the one its record has; nodes not
// drawn have none.
TEST(LayoutRects, NameWhereEveryNodeWasDrawn) {
    Random rng(5);
    const Tree tree = tamrix_test::random_tree(rng, tamrix_test::TreeShape{});
    const Layout l = lay_out(tree, options(500, 300));
    ASSERT_EQ(l.status, TAMRIX_LAYOUT_OK);
    std::vector<int> drawn(tree.size(), 0);
    auto same = [](const tamrix_layout_rect &r, double x0, double y0, double x1, double y1) {
        return r.x0 == x0 && r.y0 == y0 && r.x1 == x1 && r.y1 == y1;
    };
    for (size_t i = 0; i < l.tiles.size(); ++i) {
        const tamrix_tile &t = l.tiles[i];
        const int32_t n = l.tile_nodes[i];
        EXPECT_FALSE(tree[size_t(n)].is_group);
        EXPECT_TRUE(same(l.rects[size_t(n)], t.x0, t.y0, t.x1, t.y1)) << n;
        EXPECT_EQ(std::vector<int>(t.color, t.color + 3),
                  std::vector<int>(tree[size_t(n)].color, tree[size_t(n)].color + 3));
        ++drawn[size_t(n)];
    }
    for (size_t i = 0; i < l.outlines.size(); ++i) {
        const tamrix_outline &o = l.outlines[i];
        const int32_t n = l.outline_nodes[i];
        EXPECT_TRUE(tree[size_t(n)].is_group);
        EXPECT_TRUE(same(l.rects[size_t(n)], o.x0, o.y0, o.x1, o.y1)) << n;
        ++drawn[size_t(n)];
    }
    for (size_t n = 0; n < tree.size(); ++n) {
        EXPECT_LE(drawn[n], 1) << n;
        const tamrix_layout_rect &r = l.rects[n];
        if (!drawn[n]) {
            EXPECT_TRUE(same(r, 0, 0, 0, 0)) << n;
        }
        if (tree[n].weight == 0 && !tree[n].is_group) {
            EXPECT_FALSE(drawn[n]) << n;
        }
    }
}

// The label boxes read the rectangles they are given, whatever they hold:
// on the int32 extremes, inverted or empty ones, each box is inside its
// rectangle or all zero, and a group's band is where the rule puts it.
TEST(LayoutLabelBoxes, AnyRectanglesGiveBoxesInsideThem) {
    const Tree t = {group(-1), group(0), leaf(0, 1), group(1), leaf(1, 1), leaf(3, 1)};
    const int32_t MIN = INT32_MIN, MAX = INT32_MAX;
    const tamrix_layout_rect rects[] = {
        {MIN, MIN, MAX, MAX}, {MIN, 0, MIN + 40, 40}, {MAX - 40, MAX - 10, MAX, MAX},
        {10, 10, 5, 50},      {0, 0, 0, 0},           {-7, -7, 33, 3}};
    tamrix_layout_options opt = options(0, 0);
    opt.header_height = 10;
    std::vector<tamrix_layout_rect> boxes(6);
    ASSERT_EQ(tamrix_layout_label_boxes(t.data(), 6, &opt, rects, boxes.data()), TAMRIX_LAYOUT_OK);
    const tamrix_layout_rect want[] = {
        {MIN + 2, MIN + 2, MAX - 2, MIN + 12},  // the root: inside its 2-pixel frame
        {0, 0, 0, 0},                           // inside, 36 x 36: under four bands
        {MAX - 40, MAX - 10, MAX, MAX},         // a leaf of 40 x 10: a line fits
        {0, 0, 0, 0},                           // inverted
        {0, 0, 0, 0},                           // not drawn
        {-7, -7, 33, 3}};                       // a leaf of 40 x 10 again
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(same_bytes(&boxes[size_t(i)], &want[i], sizeof want[i])) << i;
}

// A tree whose leaves all weigh 0 is drawn with every leaf weighing 1; one
// leaf of any weight and the zeros take no room.
TEST(LayoutWeights, AllZeroMeansAllEqual) {
    const Tree zeros = {group(-1),  leaf(0, 0), leaf(0, 0), group(0),
                        leaf(3, 0), leaf(3, 0), group(0)};
    tamrix_layout_options opt = options(40, 40);
    opt.frames = 0;
    const Layout l = lay_out(zeros, opt);
    ASSERT_EQ(l.result.tile_count, 4);
    for (const tamrix_tile &t : l.tiles) EXPECT_EQ((t.x1 - t.x0) * (t.y1 - t.y0), 400);
    Tree one = zeros;
    one[5].weight = 1e-300;
    const Layout m = lay_out(one, opt);
    ASSERT_EQ(m.result.tile_count, 1);
    EXPECT_EQ(m.tile_nodes[0], 5);
    EXPECT_EQ(std::vector<double>({m.tiles[0].x0, m.tiles[0].y0, m.tiles[0].x1, m.tiles[0].y1}),
              std::vector<double>({0, 0, 40, 40}));
    // A leaf alone as the root is drawn whatever it weighs.
    EXPECT_EQ(lay_out({leaf(-1, 0)}, opt).result.tile_count, 1);
}

// A group so light that the area per unit of its weight overflows is
// shared out like any other: two leaves of the least weight there is lay out
// as two leaves of weight 1 do, and three of 1e-303 in a group take a
// third of it each.
TEST(LayoutWeights, TheLightestGroupsAreSharedLikeAnyOther) {
    tamrix_layout_options opt = options(40, 20);
    opt.frames = 0;
    const Layout light = lay_out({group(-1), leaf(0, 5e-324), leaf(0, 5e-324)}, opt);
    const Layout plain = lay_out({group(-1), leaf(0, 1), leaf(0, 1)}, opt);
    ASSERT_EQ(light.result.tile_count, 2);
    EXPECT_EQ(light.digest(), plain.digest());
    opt = options(4000, 3000);
    const Layout l =
        lay_out({group(-1), group(0), leaf(1, 1e-303), leaf(1, 1e-303), leaf(1, 1e-303)}, opt);
    ASSERT_EQ(l.result.tile_count, 3);
    for (const tamrix_tile &t : l.tiles) {
        const double w = t.x1 - t.x0, h = t.y1 - t.y0;
        EXPECT_NEAR(w * h, 3992.0 * 2992 / 3, w + h + 1);
    }
}

// The tool's cushion, worked by hand: root (2-pixel frame) > group (2-pixel
// frame) > one leaf, on 20 x 12, ridges 0.5 falling off by 0.75.
TEST(LayoutCushions, OneRidgePerLevelOverThePixelCentres) {
    const Tree t = {group(-1), group(0), leaf(1, 10)};
    tamrix_layout_options opt = options(20, 12);
    opt.ridge_height = 0.5, opt.ridge_falloff = 0.75;
    const Layout l = lay_out(t, opt);
    ASSERT_EQ(l.outlines.size(), 2u);
    ASSERT_EQ(l.tiles.size(), 1u);
    const tamrix_outline &o0 = l.outlines[0], &o1 = l.outlines[1];
    EXPECT_EQ(std::vector<double>({o0.x0, o0.y0, o0.x1, o0.y1}),
              std::vector<double>({0, 0, 20, 12}));
    EXPECT_EQ(std::vector<double>({o1.x0, o1.y0, o1.x1, o1.y1}),
              std::vector<double>({2, 2, 18, 10}));
    EXPECT_EQ(std::vector<int>({o0.level, o1.level}), std::vector<int>({0, 1}));
    const tamrix_tile &tile = l.tiles[0];
    EXPECT_EQ(std::vector<double>({tile.x0, tile.y0, tile.x1, tile.y1}),
              std::vector<double>({4, 4, 16, 8}));
    // Heights 0.5, 0.375 and 0.28125: root x over [1.5, 17.5], group and
    // leaf x over [3.5, 15.5], y likewise over [1.5, 9.5] and [3.5, 7.5].
    EXPECT_DOUBLE_EQ(tile.quad_x, -0.125 - 0.125 - 0.09375);
    EXPECT_DOUBLE_EQ(tile.lin_x, 2.375 + 2.375 + 1.78125);
    EXPECT_DOUBLE_EQ(tile.quad_y, -0.25 - 0.375 - 0.28125);
    EXPECT_DOUBLE_EQ(tile.lin_y, 2.75 + 4.125 + 3.09375);
}

// With a slope limit, the ridges a tile inherits from its groups slope by
// at most that much anywhere on it, either way and in either axis (what is
// left after its own ridge is taken off), and nothing else changes: the
// rectangles and outlines are those of the layout without it, and so are
// the tiles whose inherited slope was within the limit already.
TEST(LayoutCushions, TheSlopeTilesInheritIsBounded) {
    Random rng(0x5109e);
    int64_t bounded = 0, untouched = 0;
    for (int round = 0; round < 12; ++round) {
        tamrix_test::TreeShape shape;
        shape.nodes = 3000;
        shape.group_percent = 20 + rng.below(30);  // deep trees
        const Tree tree = tamrix_test::random_tree(rng, shape);
        tamrix_layout_options opt = options(1 + rng.below(1900), 1 + rng.below(1000));
        opt.frames = round % 3 != 0;
        opt.ridge_height = rng.uniform(0.05, 0.5);
        const Layout free_ = lay_out(tree, opt);
        const double limit = opt.inherited_slope_limit = rng.uniform(0.1, 1.5);
        const Layout l = lay_out(tree, opt);
        ASSERT_EQ(l.status, TAMRIX_LAYOUT_OK);
        ASSERT_EQ(l.tiles.size(), free_.tiles.size());
        EXPECT_EQ(l.tile_nodes, free_.tile_nodes);
        EXPECT_TRUE(same_bytes(l.rects.data(), free_.rects.data(), l.rects.size() * 16));
        EXPECT_TRUE(same_bytes(l.outlines.data(), free_.outlines.data(),
                               l.outlines.size() * sizeof(tamrix_outline)));
        std::vector<int32_t> depth(tree.size(), 0);
        for (size_t i = 1; i < tree.size(); ++i) depth[i] = depth[size_t(tree[i].parent)] + 1;
        for (size_t i = 0; i < l.tiles.size(); ++i) {
            const tamrix_tile &t = l.tiles[i], &f = free_.tiles[i];
            double h = opt.ridge_height;
            for (int32_t d = 0; d < depth[size_t(l.tile_nodes[i])]; ++d) h *= opt.ridge_falloff;
            // Per axis: the tile's own ridge over [lo, hi], then the rest.
            const double axes[2][6] = {
                {t.x0 - 0.5, t.x1 - 0.5, t.quad_x, t.lin_x, f.quad_x, f.lin_x},
                {t.y0 - 0.5, t.y1 - 0.5, t.quad_y, t.lin_y, f.quad_y, f.lin_y}};
            bool within = true;
            for (const auto &a : axes) {
                const double lo = a[0], hi = a[1], w = hi - lo;
                const double own_q = -4 * h / w, own_l = 4 * h * (hi + lo) / w;
                auto steepest = [&](double q, double lin) {
                    return std::max(std::fabs(2 * q * lo + lin), std::fabs(2 * q * hi + lin));
                };
                const double got = steepest(a[2] - own_q, a[3] - own_l);
                const double slack = 1e-9 * (std::fabs(a[2]) * std::fabs(hi) + std::fabs(a[3]) + 1);
                EXPECT_LE(got, limit + slack) << "tile " << i;
                within = within && steepest(a[4] - own_q, a[5] - own_l) <= limit - slack;
            }
            if (within) {
                EXPECT_TRUE(same_bytes(&t, &f, sizeof t)) << "tile " << i;
                ++untouched;
            } else {
                ++bounded;
            }
        }
    }
    EXPECT_GT(bounded, 1000);
    EXPECT_GT(untouched, 200);
}

TEST(LayoutOptions, FramesOrderAndLeastLeafSize) {
    // 60 x 40 without frames: 6 (a 36 x 40 column), then 2 and 1 as given
    // or 3 largest first.
    const Tree t = {group(-1), leaf(0, 1), leaf(0, 2), leaf(0, 6), leaf(0, 3)};
    tamrix_layout_options opt = options(60, 40);
    opt.frames = 0;
    const Layout largest = lay_out(t, opt);
    EXPECT_EQ(largest.outlines.size(), 0u);
    EXPECT_EQ(largest.tile_nodes, std::vector<int32_t>({3, 4, 2, 1}));
    EXPECT_EQ(largest.rects[3].x1, 30);
    opt.order = TAMRIX_LAYOUT_AS_GIVEN;
    const Layout given = lay_out(t, opt);
    EXPECT_EQ(given.tile_nodes, std::vector<int32_t>({1, 2, 3, 4}));
    EXPECT_EQ(given.rects[1].x0, 0);
    EXPECT_EQ(given.rects[1].y0, 0);
    // Leaves under 12 pixels on a side are left out, the rest keep their place.
    opt.order = TAMRIX_LAYOUT_LARGEST_FIRST;
    opt.min_leaf_size = 12;
    const Layout big = lay_out(t, opt);
    for (size_t i = 0; i < big.tiles.size(); ++i) {
        const tamrix_layout_rect &r = largest.rects[size_t(big.tile_nodes[i])];
        EXPECT_GE(std::min(r.x1 - r.x0, r.y1 - r.y0), 12);
        EXPECT_TRUE(same_bytes(&big.rects[size_t(big.tile_nodes[i])], &r, sizeof r));
    }
    EXPECT_LT(big.tiles.size(), largest.tiles.size());
    EXPECT_EQ(big.rects[1].x1, 0);  // the smallest leaf, drawn no more
}

// The widest rectangle there is, 2^32 - 1 pixels, is a rectangle like any
// other to min_leaf_size: its width does not wrap around to -1.
TEST(LayoutOptions, LeastLeafSizeOnTheWidestRectangle) {
    tamrix_layout_options opt = options(0, 3);
    opt.x0 = -2147483648.0, opt.x1 = 2147483647.0;
    const Layout alone = lay_out({leaf(-1, 1)}, opt);
    ASSERT_EQ(alone.result.tile_count, 1);
    EXPECT_EQ(alone.tiles[0].x1 - alone.tiles[0].x0, 4294967295.0);
    opt.min_leaf_size = INT32_MAX;  // wide enough, but not high enough
    EXPECT_EQ(lay_out({leaf(-1, 1)}, opt).result.tile_count, 0);
    opt.y1 = 2147483647.0;
    EXPECT_EQ(lay_out({leaf(-1, 1)}, opt).result.tile_count, 1);
}

// The same tree listed breadth first and depth first lays out the same.
TEST(LayoutListing, PreOrderAndBreadthFirstAlike) {
    Random rng(11);
    tamrix_test::TreeShape shape;
    shape.nodes = 3000;
    const Tree bfs = tamrix_test::random_tree(rng, shape);
    std::vector<std::vector<int32_t>> kids(bfs.size());
    for (size_t i = 1; i < bfs.size(); ++i) kids[size_t(bfs[i].parent)].push_back(int32_t(i));
    Tree pre;
    std::vector<int32_t> old_of, new_of(bfs.size());
    std::vector<int32_t> todo{0};
    while (!todo.empty()) {
        const int32_t n = todo.back();
        todo.pop_back();
        new_of[size_t(n)] = int32_t(pre.size());
        old_of.push_back(n);
        tamrix_layout_node node = bfs[size_t(n)];
        if (n > 0) node.parent = new_of[size_t(node.parent)];
        pre.push_back(node);
        for (size_t k = kids[size_t(n)].size(); k-- > 0;) todo.push_back(kids[size_t(n)][k]);
    }
    const tamrix_layout_options opt = options(1000, 700);
    const Layout a = lay_out(bfs, opt), b = lay_out(pre, opt);
    ASSERT_EQ(a.tiles.size(), b.tiles.size());
    EXPECT_TRUE(same_bytes(a.tiles.data(), b.tiles.data(), a.tiles.size() * sizeof(tamrix_tile)));
    EXPECT_TRUE(same_bytes(a.outlines.data(), b.outlines.data(),
                           a.outlines.size() * sizeof(tamrix_outline)));
    for (size_t i = 0; i < a.tiles.size(); ++i)
        EXPECT_EQ(a.tile_nodes[i], old_of[size_t(b.tile_nodes[i])]);
}

// 100,000 groups one inside the other: no recursion, and without frames
// every level keeps the whole rectangle.
TEST(LayoutListing, DeepChainsNeedNoRecursion) {
    Tree t{group(-1)};
    for (int32_t i = 0; i < 100000; ++i) t.push_back(group(i));
    t.push_back(leaf(100000, 7));
    tamrix_layout_options opt = options(16, 9);
    opt.frames = 0;
    const Layout l = lay_out(t, opt);
    ASSERT_EQ(l.tiles.size(), 1u);
    EXPECT_EQ(std::vector<double>({l.tiles[0].x0, l.tiles[0].y0, l.tiles[0].x1, l.tiles[0].y1}),
              std::vector<double>({0, 0, 16, 9}));
    EXPECT_EQ(l.rects[50000].x1, 16);
    opt.frames = 1;  // the frames stop the levels where they leave no room
    EXPECT_EQ(lay_out(t, opt).outlines.size(), 3u);
}

// Calls share nothing: layouts on several threads at once give what they
// give alone.
TEST(LayoutThreads, LayoutsAtOnceAreLayoutsAlone) {
    std::vector<Tree> trees;
    std::vector<uint64_t> alone;
    for (uint64_t seed = 1; seed <= 8; ++seed) {
        Random rng(seed);
        tamrix_test::TreeShape shape;
        shape.nodes = 5000;
        trees.push_back(tamrix_test::random_tree(rng, shape));
        alone.push_back(lay_out(trees.back(), options(900, 500)).digest());
    }
    std::vector<uint64_t> together(trees.size());
    std::vector<std::thread> threads;
    for (size_t i = 0; i < trees.size(); ++i)
        threads.emplace_back([&, i] {
            for (int k = 0; k < 5; ++k) together[i] = lay_out(trees[i], options(900, 500)).digest();
        });
    for (std::thread &t : threads) t.join();
    EXPECT_EQ(together, alone);
}

// The renderer's rule holds for the layout too: a call stays under 16 KiB
// of stack, its scratch memory being malloc's. Groups of up to 1,000
// children, sorted or as given, with every output array.
TEST(LayoutStack, ACallUsesLessThan16KiB) {
    Random rng(3);
    tamrix_test::TreeShape shape;
    shape.nodes = 20000;
    shape.big_percent = 30;
    const Tree tree = tamrix_test::random_tree(rng, shape);
    const int32_t n = int32_t(tree.size());
    std::vector<tamrix_tile> tiles(tree.size());
    std::vector<tamrix_outline> outlines(tree.size());
    std::vector<int32_t> tile_nodes(tree.size()), outline_nodes(tree.size());
    std::vector<tamrix_layout_rect> rects(tree.size());
    for (const int32_t order : {TAMRIX_LAYOUT_LARGEST_FIRST, TAMRIX_LAYOUT_AS_GIVEN}) {
        tamrix_layout_options opt = options(3840, 2160);
        opt.order = order;
        tamrix_layout_result r;
        int32_t status = -100;
        const size_t used = tamrix_test::stack_used([&] {
            status = tamrix_layout(tree.data(), n, &opt, tiles.data(), tile_nodes.data(), n,
                                   outlines.data(), outline_nodes.data(), n, rects.data(), &r);
        });
        ASSERT_EQ(status, TAMRIX_LAYOUT_OK);
        ASSERT_GT(r.tile_count, 1000);
        std::printf("layout, order %d: %zu bytes of stack\n", int(order), used);
#if !TAMRIX_SANITIZED
        EXPECT_LT(used, tamrix_test::STACK_LIMIT) << "used " << used;
#endif
        EXPECT_GT(used, 0u) << "the probe saw no stack use at all";
    }
}

}  // namespace
