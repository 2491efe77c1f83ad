// SPDX-License-Identifier: MIT
// Trees for the layout's tests and benchmark, from the one random source
// with integer arithmetic only: a seed gives the same nodes, and so the
// same records, on every platform.
#ifndef TAMRIX_TEST_TREES_H
#define TAMRIX_TEST_TREES_H

#include <stdint.h>

#include <deque>
#include <vector>

#include "tamrix_layout.h"
#include "tamrix_test/random.h"

namespace tamrix_test {

using Tree = std::vector<tamrix_layout_node>;

inline tamrix_layout_node leaf(int32_t parent, double weight, uint8_t r = 200, uint8_t g = 100,
                               uint8_t b = 50) {
    tamrix_layout_node n{};
    n.weight = weight;
    n.parent = parent;
    n.color[0] = r;
    n.color[1] = g;
    n.color[2] = b;
    return n;
}

inline tamrix_layout_node group(int32_t parent) {
    tamrix_layout_node n{};
    n.parent = parent;
    n.is_group = 1;
    return n;
}

// What a generated tree looks like.
struct TreeShape {
    int32_t nodes = 1000;
    int group_percent = 12;  // of the children, groups
    int zero_percent = 3;    // of the leaves, weight 0
    int big_percent = 6;     // of the groups, with 50 to 1000 children, else 1 to 20
    int max_bits = 31;       // leaf weights 1 .. 2^bits, about evenly spread over the bits
    bool extreme = false;    // leaf weights from EXTREME_WEIGHTS instead
};

// Weights from the least subnormal to 1e300, about 2^2070 apart, whose sums
// stay finite in trees of up to 10^8 nodes.
inline constexpr double EXTREME_WEIGHTS[] = {
    5e-324, 2.2250738585072014e-308, 1e-300, 1e-150, 1e-20, 0.5, 1, 7, 1e20, 1e150, 1e300,
};
constexpr int EXTREME_WEIGHT_COUNT = int(sizeof EXTREME_WEIGHTS / sizeof EXTREME_WEIGHTS[0]);

// Bytes-like weights: every bit length alike, so most files are small and
// a few huge, as on a disk.
inline double random_weight(Random &rng, int max_bits) {
    const int bits = rng.below(max_bits + 1);
    return bits == 0 ? 1.0 : double(1 + (rng.next() >> (64 - bits)));
}

// A tree shaped like a directory tree, breadth first: each group gets its
// children at once, some of them groups, the leaves weighted and coloured
// at random.
inline Tree random_tree(Random &rng, const TreeShape &shape) {
    Tree t;
    t.reserve(size_t(shape.nodes));
    t.push_back(group(-1));
    std::deque<int32_t> open{0};
    while (int32_t(t.size()) < shape.nodes) {
        int32_t parent;
        if (open.empty()) {  // every group filled: one more under a random leaf's parent
            parent = t[size_t(rng.below(int(t.size() - 1)) + 1)].parent;
        } else {
            parent = open.front();
            open.pop_front();
        }
        const int kids =
            rng.below(100) < shape.big_percent ? 50 + rng.below(951) : 1 + rng.below(20);
        for (int k = 0; k < kids && int32_t(t.size()) < shape.nodes; ++k) {
            if (rng.below(100) < shape.group_percent) {
                open.push_back(int32_t(t.size()));
                t.push_back(group(parent));
                continue;
            }
            const double w = rng.below(100) < shape.zero_percent ? 0.0
                             : shape.extreme ? EXTREME_WEIGHTS[rng.below(EXTREME_WEIGHT_COUNT)]
                                             : random_weight(rng, shape.max_bits);
            // One draw after the other: the order of a call's arguments is
            // the compiler's choice.
            const uint8_t r = rng.byte(), g = rng.byte(), b = rng.byte();
            t.push_back(leaf(parent, w, r, g, b));
        }
    }
    return t;
}

}  // namespace tamrix_test

#endif
