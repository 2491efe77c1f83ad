// SPDX-License-Identifier: MIT
// The library against the plain layout of layout_reference.h: both must
// give the same records, bit for bit, on random trees and options.
#include <gtest/gtest.h>

#include <vector>

#include "layout_reference.h"

namespace {

using namespace layout_test;
using tamrix_test::Random;

// The ASSERT macros return from this helper alone, so after a mismatch the calling test still goes
// on to its next case. Sizes are compared first because the loops index both layouts by the length
// of `got`.
void expect_same(const Layout &got, const Layout &want) {
    ASSERT_EQ(got.tiles.size(), want.tiles.size());
    ASSERT_EQ(got.outlines.size(), want.outlines.size());
    for (size_t i = 0; i < got.tiles.size(); ++i) {
        ASSERT_TRUE(same_bytes(&got.tiles[i], &want.tiles[i], sizeof(tamrix_tile))) << "tile " << i;
        ASSERT_EQ(got.tile_nodes[i], want.tile_nodes[i]) << "tile " << i;
    }
    for (size_t i = 0; i < got.outlines.size(); ++i) {
        ASSERT_TRUE(same_bytes(&got.outlines[i], &want.outlines[i], sizeof(tamrix_outline)))
            << "outline " << i;
        ASSERT_EQ(got.outline_nodes[i], want.outline_nodes[i]) << "outline " << i;
    }
    // One comparison covers the whole array, so a failure here names no index.
    ASSERT_TRUE(same_bytes(got.rects.data(), want.rects.data(),
                           got.rects.size() * sizeof(tamrix_layout_rect)));
}

TEST(LayoutReference, SameRecordsOnRandomTreesAndOptions) {
    // Trees and options draw from this one stream, so adding, removing or reordering a draw
    // changes every case after it.
    Random rng(0x1a7007);
    for (int round = 0; round < 60; ++round) {
        tamrix_test::TreeShape shape;
        // Rounds 0 to 39 ask for 1 to 300 nodes, the last 20 for up to 3000.
        shape.nodes = 1 + rng.below(round < 40 ? 300 : 3000);
        shape.group_percent = 5 + rng.below(30);
        shape.zero_percent = rng.below(4) == 0 ? 100 : rng.below(10);
        shape.max_bits = rng.below(4) == 0 ? 2 : 31;  // many equal weights, or bytes
        const Tree tree = tamrix_test::random_tree(rng, shape);

        const int32_t width = 1 + rng.below(900), height = 1 + rng.below(600);
        tamrix_layout_options opt = options(width, height);
        opt.x0 = rng.uniform(-50, 50);
        opt.y0 = rng.uniform(-50, 50);
        // The origin must be drawn first, since the far edge shifts by it: x1 = 300 with x0 = -20
        // becomes 280.
        opt.x1 += opt.x0;
        opt.y1 += opt.y0;
        opt.frames = rng.below(3) != 0;
        opt.order = rng.below(4) == 0 ? TAMRIX_LAYOUT_AS_GIVEN : TAMRIX_LAYOUT_LARGEST_FIRST;
        opt.ridge_height = rng.uniform(-0.5, 1);
        opt.ridge_falloff = rng.uniform(0.5, 1);
        // Gives -1 to 2, so negative and zero sizes are covered too.
        opt.min_leaf_size = rng.below(4) - 1;
        opt.header_height = rng.below(3) == 0 ? 0 : rng.below(20);
        opt.inherited_slope_limit = rng.below(2) == 0 ? 0 : rng.uniform(0, 0.6);

        SCOPED_TRACE(testing::Message() << "round " << round << ": " << tree.size() << " nodes, "
                                        << opt.x1 - opt.x0 << " x " << opt.y1 - opt.y0);
        const Layout got = lay_out(tree, opt);
        // Unlike a mismatch in expect_same, a failed status ends the whole test, before any
        // records are compared.
        ASSERT_EQ(got.status, TAMRIX_LAYOUT_OK);
        expect_same(got, Reference(tree, opt).layout());
    }
}

// Small trees written out: a leaf as the root, a lone child, zero weights
// and an empty group, and the squarified algorithm's classic example.
TEST(LayoutReference, SameRecordsOnHandWrittenTrees) {
    using tamrix_test::group;
    using tamrix_test::leaf;
    // The first argument is the parent's index in the list, -1 for the root: in the third tree
    // three leaves of weight 3 hang under node 1, and node 6 stays empty.
    const Tree trees[] = {
        {leaf(-1, 5)},
        {group(-1), leaf(0, 1)},
        {group(-1), group(0), leaf(1, 3), leaf(1, 3), leaf(0, 0), leaf(1, 3), group(0)},
        {group(-1), leaf(0, 6), leaf(0, 6), leaf(0, 4), leaf(0, 3), leaf(0, 2), leaf(0, 2),
         leaf(0, 1)},
    };
    for (const Tree &tree : trees)
        for (int frames : {0, 1})
            for (int32_t header : {0, 9}) {
                // The last tree's weights sum to 24, the classic 6 x 4 example, and 60 x 40 keeps
                // that shape.
                tamrix_layout_options opt = options(60, 40);
                opt.frames = frames;
                opt.header_height = header;
                expect_same(lay_out(tree, opt), Reference(tree, opt).layout());
            }
}

}  // namespace
