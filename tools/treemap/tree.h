// SPDX-License-Identifier: MIT
// The scanned tree of the tamrix-treemap tool: every file and directory in
// one flat array, names stored once in one string, so that memory grows with
// the number of entries and not with their depth.
#ifndef TAMRIX_TREEMAP_TREE_H
#define TAMRIX_TREEMAP_TREE_H

#include <stdint.h>

#include <string>
#include <string_view>
#include <vector>

namespace treemap {

constexpr uint32_t NO_NODE = UINT32_MAX;

// a + b, or the largest value where that would wrap.
inline uint64_t add_saturating(uint64_t a, uint64_t b) {
    const uint64_t s = a + b;
    return s < a ? UINT64_MAX : s;
}

// One entry. A directory's children are the `child_count` nodes from
// `first_child` on; every child comes after its parent in the array.
struct Node {
    uint64_t size = 0;  // a directory's is the saturating sum of its children's
    uint64_t name_offset = 0;
    uint32_t parent = NO_NODE;
    uint32_t first_child = 0;
    uint32_t child_count = 0;
    uint16_t name_length = 0;
    bool is_dir = false;
};

class Tree {
   public:
    // Starts a new tree whose root is `name`.
    uint32_t set_root(std::string_view name, bool is_dir, uint64_t size = 0);

    // Appends a child of `dir`. A directory's children are added together:
    // nothing else may be added between the first and the last of them.
    uint32_t add_child(uint32_t dir, std::string_view name, bool is_dir, uint64_t size = 0);
    // Sets every directory's size to the sum of its children's.
    void sum_sizes();

    uint32_t size() const { return uint32_t(nodes_.size()); }
    bool empty() const { return nodes_.empty(); }
    const Node &operator[](uint32_t i) const { return nodes_[i]; }
    Node &operator[](uint32_t i) { return nodes_[i]; }
    std::string_view name(uint32_t i) const {
        return std::string_view(names_).substr(nodes_[i].name_offset, nodes_[i].name_length);
    }
    // The path of node `i` from the root, the root's own name first, joined by '/'.
    std::string path(uint32_t i) const;

   private:
    std::vector<Node> nodes_;
    std::string names_;
};

}  // namespace treemap

#endif
