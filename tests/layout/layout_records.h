// SPDX-License-Identifier: MIT
// What the layout tests share: one call of the layout with arrays large
// enough for every record, the weights a tree is laid out by, and the
// digest of a layout's records.
#ifndef TAMRIX_LAYOUT_TEST_RECORDS_H
#define TAMRIX_LAYOUT_TEST_RECORDS_H

#include <stdint.h>
#include <string.h>

#include <vector>

#include "tamrix_layout.h"
#include "tamrix_test/records.h"
#include "tamrix_test/trees.h"

namespace layout_test {

using tamrix_test::Tree;

// Every output of one layout.
struct Layout {
    int32_t status = 0;
    tamrix_layout_result result{};
    std::vector<tamrix_tile> tiles;
    std::vector<int32_t> tile_nodes;
    std::vector<tamrix_outline> outlines;
    std::vector<int32_t> outline_nodes;
    std::vector<tamrix_layout_rect> rects;
    // The label boxes, with a header height (none without).
    std::vector<tamrix_layout_rect> labels;

    // FNV-1a of the tiles, their nodes, the outlines, their nodes, the node
    // rectangles and the label boxes, in that order, as bytes (little-endian
    // everywhere the library runs).
    uint64_t digest() const {
        auto bytes = [](const auto &v, uint64_t h) {
            return tamrix_test::fnv1a(reinterpret_cast<const uint8_t *>(v.data()),
                                      v.size() * sizeof(v[0]), h);
        };
        uint64_t h = bytes(tiles, 0xCBF29CE484222325ull);
        h = bytes(tile_nodes, h);
        h = bytes(outlines, h);
        h = bytes(outline_nodes, h);
        h = bytes(rects, h);
        return bytes(labels, h);
    }
};

inline tamrix_layout_options options(int32_t width, int32_t height) {
    tamrix_layout_options o;
    tamrix_layout_options_init(&o, width, height);
    return o;
}

// Lays `tree` out with arrays of one record per node.
inline Layout lay_out(const Tree &tree, const tamrix_layout_options &opt) {
    Layout l;
    const size_t n = tree.size();
    l.tiles.resize(n);
    l.tile_nodes.resize(n);
    l.outlines.resize(n);
    l.outline_nodes.resize(n);
    l.rects.resize(n);
    l.status = tamrix_layout(tree.data(), int32_t(n), &opt, l.tiles.data(), l.tile_nodes.data(),
                             int32_t(n), l.outlines.data(), l.outline_nodes.data(), int32_t(n),
                             l.rects.data(), &l.result);
    l.tiles.resize(size_t(l.result.tile_count));
    l.tile_nodes.resize(size_t(l.result.tile_count));
    l.outlines.resize(size_t(l.result.outline_count));
    l.outline_nodes.resize(size_t(l.result.outline_count));
    if (opt.header_height > 0 && l.status >= 0) {
        l.labels.resize(n);
        tamrix_layout_label_boxes(tree.data(), int32_t(n), &opt, l.rects.data(), l.labels.data());
    }
    return l;
}

// The weights a tree is laid out by: a leaf's own, or 1 for every leaf
// when all are 0; a group's the sum of its children's, from the last node
// to the first.
inline std::vector<double> effective_weights(const Tree &tree) {
    bool all_zero = true;
    for (const tamrix_layout_node &n : tree)
        if (!n.is_group && n.weight > 0) all_zero = false;
    std::vector<double> w(tree.size());
    for (size_t i = 0; i < tree.size(); ++i)
        w[i] = tree[i].is_group ? 0 : all_zero ? 1 : tree[i].weight;
    for (size_t i = tree.size(); i-- > 1;) w[size_t(tree[i].parent)] += w[i];
    return w;
}

inline bool same_bytes(const void *a, const void *b, size_t n) {
    return memcmp(a, b, n) == 0;
}

}  // namespace layout_test

#endif
