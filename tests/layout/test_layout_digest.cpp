// SPDX-License-Identifier: MIT
// The same trees give the same records everywhere: x86-64, aarch64, the
// Windows DLL build and the WebAssembly module (through the bindings, whose
// tests read this table) all reproduce the digests committed below. A
// digest that moves means some platform rounds, fuses or orders an
// operation differently.
#include <gtest/gtest.h>
#include <inttypes.h>

#include "layout_records.h"

namespace {

using namespace layout_test;

// Picks how the generated leaves are weighted: EXTREME switches on the shape's extreme flag, ZERO
// raises its zero_percent to 100, and BYTES leaves both at their defaults.
enum Weights { BYTES, EXTREME, ZERO };

// Rows fill these fields by position, so a new field in the middle shifts every value after it,
// and two swapped doubles still compile.
struct DigestCase {
    const char *name;
    // Rows that agree on seed, nodes and weights lay out the same tree, so only their options set
    // their digests apart. Seed 3 serves three rows this way: plain, with 20-pixel bands, and with
    // a slope limit of 0.35.
    uint64_t seed;
    int32_t nodes;
    Weights weights;
    double x0, y0, x1, y1;
    int32_t frames, order;
    double ridge_height, ridge_falloff;
    int32_t min_leaf_size;
    int32_t header_height;  // with a band, the label boxes are digested too
    double inherited_slope_limit;
    uint64_t digest;
};

const DigestCase CASES[] = {
    {"1,000 nodes on 1920x1080", 1, 1000, BYTES, 0, 0, 1920, 1080, 1, 0, 0.12, 0.85, 1, 0, 0,
     0x17d6b1a291a189b8u},
    {"1,000 nodes, no frames, as given, off whole pixels", 2, 1000, BYTES, -7.5, 3.25, 293.5,
     202.25, 0, 1, 0.5, 0.75, 2, 0, 0, 0x49456c55eeb9e80eu},
    {"100,000 nodes on 3840x2160", 3, 100000, BYTES, 0, 0, 3840, 2160, 1, 0, 0.12, 0.85, 1, 0, 0,
     0x8f816aae90524f2bu},
    {"extreme weights, 3,000 nodes on 640x480", 4, 3000, EXTREME, 0, 0, 640, 480, 1, 0, 0.12, 0.85,
     1, 0, 0, 0xe3ac0ceb12699936u},
    {"every leaf weighing 0, 500 nodes on 320x200", 5, 500, ZERO, 0, 0, 320, 200, 1, 0, 0.12, 0.85,
     1, 0, 0, 0x1ed02f7ca49ebfa0u},
    {"1,000 nodes on 1920x1080, 16-pixel bands", 1, 1000, BYTES, 0, 0, 1920, 1080, 1, 0, 0.12, 0.85,
     1, 16, 0, 0x8d60356ed22f0512u},
    {"1,000 nodes, no frames, as given, off whole pixels, 5-pixel bands", 2, 1000, BYTES, -7.5,
     3.25, 293.5, 202.25, 0, 1, 0.5, 0.75, 2, 5, 0, 0x79a5c1aad315435cu},
    {"100,000 nodes on 3840x2160, 20-pixel bands", 3, 100000, BYTES, 0, 0, 3840, 2160, 1, 0, 0.12,
     0.85, 1, 20, 0, 0xa368f6995ba682f1u},
    {"100,000 nodes on 3840x2160, inherited slopes bounded", 3, 100000, BYTES, 0, 0, 3840, 2160, 1,
     0, 0.12, 0.85, 1, 0, 0.35, 0x14d5e3e40b574822u},
    {"1,000 nodes on 1920x1080, 16-pixel bands, inherited slopes bounded", 1, 1000, BYTES, 0, 0,
     1920, 1080, 1, 0, 0.12, 0.85, 1, 16, 0.35, 0x627209dcb3d28b0bu},
};

TEST(LayoutDigest, ReproducesTheCommittedRecords) {
    for (const DigestCase &c : CASES) {
        // A fresh generator for each row keeps its tree independent of the others, so rows can be
        // added or reordered without moving any other digest.
        tamrix_test::Random rng(c.seed);
        tamrix_test::TreeShape shape;
        shape.nodes = c.nodes;
        shape.zero_percent = c.weights == ZERO ? 100 : shape.zero_percent;
        shape.extreme = c.weights == EXTREME;
        const Tree tree = tamrix_test::random_tree(rng, shape);
        // The zero size is only a placeholder. The row's corners replace it on the next line, as
        // they may be negative or fractional, such as -7.5 to 293.5.
        tamrix_layout_options opt = options(0, 0);
        opt.x0 = c.x0, opt.y0 = c.y0, opt.x1 = c.x1, opt.y1 = c.y1;
        opt.frames = c.frames, opt.order = c.order;
        opt.ridge_height = c.ridge_height, opt.ridge_falloff = c.ridge_falloff;
        opt.min_leaf_size = c.min_leaf_size;
        opt.header_height = c.header_height;
        opt.inherited_slope_limit = c.inherited_slope_limit;
        const Layout l = lay_out(tree, opt);
        // EXPECT rather than ASSERT lets the loop go on after a mismatch, so one run reports every
        // row that moved, with its new digest in hex and its record counts.
        EXPECT_EQ(l.status, TAMRIX_LAYOUT_OK) << c.name;
        EXPECT_EQ(l.digest(), c.digest)
            << c.name << ": 0x" << std::hex << l.digest() << ", " << std::dec << l.result.tile_count
            << " tiles, " << l.result.outline_count << " outlines";
    }
}

}  // namespace
