// SPDX-License-Identifier: MIT
#include "tree.h"

#include <algorithm>
#include <stdexcept>

namespace treemap {

uint32_t Tree::set_root(std::string_view name, bool is_dir, uint64_t size) {
    nodes_.clear();
    names_.clear();
    Node n;
    n.size = size;
    n.is_dir = is_dir;
    n.name_offset = 0;
    n.name_length = uint16_t(std::min<size_t>(name.size(), UINT16_MAX));
    names_.append(name.substr(0, n.name_length));
    nodes_.push_back(n);
    return 0;
}

uint32_t Tree::add_child(uint32_t dir, std::string_view name, bool is_dir, uint64_t size) {
    if (nodes_.size() >= NO_NODE) throw std::length_error("too many entries");
    Node &d = nodes_[dir];
    const uint32_t index = uint32_t(nodes_.size());
    if (d.child_count == 0)
        d.first_child = index;
    else if (d.first_child + d.child_count != index)
        throw std::logic_error("children of one directory must be added together");
    ++d.child_count;
    Node n;
    n.size = size;
    n.is_dir = is_dir;
    n.parent = dir;
    n.name_offset = names_.size();
    // Names of directory entries are at most a few hundred bytes.
    n.name_length = uint16_t(std::min<size_t>(name.size(), UINT16_MAX));
    names_.append(name.substr(0, n.name_length));
    nodes_.push_back(n);
    return index;
}

void Tree::sum_sizes() {
    for (Node &n : nodes_)
        if (n.is_dir) n.size = 0;
    // Children come after their parents, so one backward pass adds each
    // subtree before its parent is added to its own parent.
    for (size_t i = nodes_.size(); i-- > 1;) {
        Node &p = nodes_[nodes_[i].parent];
        p.size = add_saturating(p.size, nodes_[i].size);
    }
}

std::string Tree::path(uint32_t i) const {
    std::vector<uint32_t> chain;
    for (uint32_t k = i; k != NO_NODE; k = nodes_[k].parent) chain.push_back(k);
    std::string p;
    for (size_t k = chain.size(); k-- > 0;) {
        if (!p.empty() && p.back() != '/') p += '/';
        p += name(chain[k]);
    }
    return p;
}

}  // namespace treemap
