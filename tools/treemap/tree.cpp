// SPDX-License-Identifier: MIT
#include "tree.h"

#include <algorithm>
#include <stdexcept>

namespace treemap {

namespace {

// Names of directory entries are at most a few hundred bytes; longer ones
// (from a hostile saved scan, say) are cut.
uint16_t name_length(std::string_view name) {
    // The clamp comes before the narrowing: a length of 65536 would otherwise wrap to 0, where it
    // now becomes 65535.
    return uint16_t(std::min<size_t>(name.size(), UINT16_MAX));
}

}  // namespace

// Empties every table, so a Tree can be filled again, but leaves apparent_size and keep_inodes_ as
// they are. Inodes must be asked for before this call: inodes_ gets the root's slot here, and each
// later node relies on its index matching its slot.
uint32_t Tree::set_root(std::string_view name, bool is_dir, uint64_t size, uint64_t other) {
    nodes_.clear();
    names_.clear();
    other_.clear();
    links_.clear();
    devices_.clear();
    times_.clear();
    wide_times_.clear();
    has_mtimes_ = false;
    owners_.clear();
    specials_.clear();
    inodes_.clear();
    if (keep_inodes_) inodes_.push_back(0);
    Node n;
    n.size = size;
    n.is_dir = is_dir;
    n.name_offset = 0;
    n.name_length = name_length(name);
    names_.append(name.substr(0, n.name_length));
    nodes_.push_back(n);
    other_.push_back(other);
    times_.push_back(0);
    return 0;
}

uint32_t Tree::add_child(uint32_t dir, std::string_view name, bool is_dir, uint64_t size,
                         uint64_t other) {
    // NO_NODE is the largest index and marks "none", so no node may be given it.
    if (nodes_.size() >= NO_NODE) throw std::length_error("too many entries");
    Node &d = nodes_[dir];
    const uint32_t index = uint32_t(nodes_.size());
    // Indices are handed out in order, so children are one run only while the next index directly
    // follows the last child. With first_child 5 and 3 children the next must be 8; a node added
    // elsewhere in between makes this throw.
    if (d.child_count == 0)
        d.first_child = index;
    else if (d.first_child + d.child_count != index)
        throw std::logic_error("children of one directory must be added together");
    // `d` points into nodes_, so it is used for the last time here, before push_back may move the
    // array.
    ++d.child_count;
    Node n;
    n.size = size;
    n.is_dir = is_dir;
    n.parent = dir;
    n.name_offset = names_.size();
    n.name_length = name_length(name);
    names_.append(name.substr(0, n.name_length));
    nodes_.push_back(n);
    other_.push_back(other);
    times_.push_back(0);
    if (keep_inodes_) inodes_.push_back(0);
    return index;
}

void Tree::reserve(size_t nodes, size_t name_bytes) {
    nodes_.reserve(nodes);
    other_.reserve(nodes);
    times_.reserve(nodes);
    names_.reserve(name_bytes);
    if (keep_inodes_) inodes_.reserve(nodes);
}

// Works in three steps that share `gone` and `map`, both in the old numbering. The map must be
// complete before anything moves, because parents, first children and records are all translated
// through it.
NodeMap Tree::remove(const std::vector<uint32_t> &taken) {
    const std::vector<char> gone = mark_gone(taken);
    std::vector<uint32_t> before(nodes_.size());
    uint32_t removed = 0;
    for (size_t k = 0; k < nodes_.size(); ++k) {
        // `removed` counts the nodes taken out before k. With nodes 2 and 3 of six gone, `before`
        // is 0, 0, NO_NODE, NO_NODE, 2, 2, so node 5 goes to 3.
        before[k] = gone[k] ? NO_NODE : removed;
        removed += gone[k];
    }
    const NodeMap map(std::move(before));
    compact_nodes(gone, map);
    compact_records(gone, map);
    return map;
}

std::vector<char> Tree::mark_gone(const std::vector<uint32_t> &taken) {
    std::vector<char> gone(nodes_.size(), 0);
    for (uint32_t i : taken) {
        // All indices are checked before any size is changed, so a throw here leaves the tree as
        // it was. The same node given twice is marked once and subtracted once.
        if (i == 0 || i >= nodes_.size())
            throw std::logic_error("only entries below the root can be removed");
        gone[i] = 1;
    }
    // Children come after their parents, so one pass marks every subtree;
    // the sizes above each outermost one lose its own.
    for (size_t k = 1; k < nodes_.size(); ++k) {
        const uint32_t parent = nodes_[k].parent;
        // A node below a removed one is marked without touching sizes: its size is already part of
        // the one taken off for the outermost node. If both 4 and its child 7 are given, only 4 is
        // subtracted.
        if (gone[parent]) {
            gone[k] = 1;
        } else if (gone[k]) {
            for (uint32_t a = parent; a != NO_NODE; a = nodes_[a].parent) {
                // Clamped at 0, since sums that had saturated, or sizes that were not sums, could
                // be smaller than what is taken off.
                nodes_[a].size -= std::min(nodes_[a].size, nodes_[k].size);
                other_[a] -= std::min(other_[a], other_[k]);
            }
        }
    }
    return gone;
}

void Tree::compact_nodes(const std::vector<char> &gone, const NodeMap &map) {
    // A directory's children that stay are still one run: nothing but
    // siblings lies between them.
    for (Node &n : nodes_) {
        // This pass needs the old positions of the children, so it runs before any node is moved.
        // Only `n` itself is rewritten, and its old run is read before that.
        if (n.child_count == 0) continue;
        uint32_t first = NO_NODE, count = 0;
        for (uint32_t k = n.first_child; k < n.first_child + n.child_count; ++k)
            if (!gone[k]) {
                if (first == NO_NODE) first = k;
                ++count;
            }
        n.first_child = count ? map(first) : 0;
        n.child_count = count;
    }
    size_t to = 0;
    for (size_t k = 0; k < nodes_.size(); ++k) {
        if (gone[k]) continue;
        Node n = nodes_[k];
        if (n.parent != NO_NODE) n.parent = map(n.parent);
        // `to` never passes k, so moving down in place overwrites no node still to be read.
        // name_offset is kept because names_ is not compacted: the bytes of removed names stay
        // there.
        nodes_[to] = n;
        other_[to] = other_[k];
        times_[to] = times_[k];
        if (k < owners_.size()) owners_[to] = owners_[k];
        if (keep_inodes_) inodes_[to] = inodes_[k];
        ++to;
    }
    nodes_.resize(to);
    other_.resize(to);
    times_.resize(to);
    if (owners_.size() > to) owners_.resize(to);
    if (keep_inodes_) inodes_.resize(to);
}

void Tree::compact_records(const std::vector<char> &gone, const NodeMap &map) {
    // The records kept by node, in node order, which the map keeps.
    const auto keep = [&](auto &records, auto node_of) {
        size_t r = 0;
        for (auto &rec : records)
            if (!gone[node_of(rec)]) {
                records[r] = rec;
                node_of(records[r++]) = map(node_of(rec));
            }
        records.resize(r);
    };
    keep(wide_times_, [](auto &rec) -> uint32_t & { return rec.first; });
    keep(specials_, [](SpecialFile &rec) -> uint32_t & { return rec.node; });
    size_t d = 0;
    for (const auto &rec : devices_)
        if (!gone[rec.first]) devices_[d++] = {map(rec.first), rec.second};
    devices_.resize(d);
    size_t l = 0;
    for (const LinkedFile &link : links_)
        if (!gone[link.node]) {
            links_[l] = link;
            links_[l++].node = map(link.node);
        }
    links_.resize(l);
}

// The old children go first, with their sizes taken off `dir` and its ancestors; then the root
// sizes of `sub` are added along the same path and its nodes are copied. `sub` must use the same
// measure for `size` as this tree, since nothing is converted. An empty `sub` just empties `dir`.
NodeMap Tree::replace_children(uint32_t dir, const Tree &sub) {
    std::vector<uint32_t> children;
    for (uint32_t k = nodes_[dir].first_child;
         k < nodes_[dir].first_child + nodes_[dir].child_count; ++k)
        children.push_back(k);
    NodeMap map = remove(children);
    // Removal may have moved `dir` down, so its old index must not be used after this.
    dir = map(dir);
    if (sub.empty()) return map;
    for (uint32_t a = dir; a != NO_NODE; a = nodes_[a].parent) {
        nodes_[a].size = add_saturating(nodes_[a].size, sub[0].size);
        other_[a] = add_saturating(other_[a], sub.other_size(0));
    }
    nodes_[dir].read_error = sub[0].read_error;
    // Breadth first, so that each directory's children are added together.
    std::vector<std::pair<uint32_t, uint32_t>> queue{{0, dir}};
    for (size_t at = 0; at < queue.size(); ++at) {
        const auto [from, to] = queue[at];
        const Node &n = sub[from];
        for (uint32_t k = n.first_child; k < n.first_child + n.child_count; ++k) {
            // New nodes come last and in rising order, which set_mtime, set_device, add_special
            // and link() require of their records.
            const uint32_t added =
                add_child(to, sub.name(k), sub[k].is_dir, sub[k].size, sub.other_size(k));
            nodes_[added].read_error = sub[k].read_error;
            set_inode(added, sub.inode(k));
            set_mtime(added, sub.mtime(k));
            if (sub.owner(k).mode != 0) set_owner(added, sub.owner(k));
            if (const SpecialFile *special = sub.special(k))
                add_special(SpecialFile{added, special->apparent, special->blocks});
            // device(to) is the parent's device as found from the records here, so a record is
            // made only where the device changes.
            if (sub.device(k) != device(to)) set_device(added, sub.device(k));
            if (const LinkedFile *link = sub.link(k)) {
                LinkedFile moved = *link;
                moved.node = added;
                add_link(moved);
            }
            if (sub[k].is_dir) queue.emplace_back(k, added);
        }
    }
    return map;
}

void Tree::sum_sizes() {
    // Directories are zeroed first so that calling this again does not count them twice. Files
    // keep their sizes.
    for (size_t i = 0; i < nodes_.size(); ++i)
        if (nodes_[i].is_dir) nodes_[i].size = other_[i] = 0;
    // Children come after their parents, so one backward pass adds each
    // subtree before its parent is added to its own parent.
    for (size_t i = nodes_.size(); i-- > 1;) {
        const uint32_t p = nodes_[i].parent;
        nodes_[p].size = add_saturating(nodes_[p].size, nodes_[i].size);
        other_[p] = add_saturating(other_[p], other_[i]);
    }
}

std::string Tree::path(uint32_t i) const {
    std::vector<uint32_t> chain;
    for (uint32_t k = i; k != NO_NODE; k = nodes_[k].parent) chain.push_back(k);
    std::string p;
    for (size_t k = chain.size(); k-- > 0;) {
        // No second slash after a name ending in one: root "/" and child "usr" give "/usr", and
        // root "a" gives "a/usr".
        if (!p.empty() && p.back() != '/') p += '/';
        p += name(chain[k]);
    }
    return p;
}

void Tree::set_device(uint32_t i, uint64_t dev) {
    if (!devices_.empty() && devices_.back().first >= i)
        throw std::logic_error("devices must be recorded in node order");
    devices_.emplace_back(i, dev);
}

bool Tree::has_device(uint32_t i) const {
    const auto at =
        std::lower_bound(devices_.begin(), devices_.end(), std::make_pair(i, uint64_t(0)));
    return at != devices_.end() && at->first == i;
}

uint64_t Tree::device(uint32_t i) const {
    // Climbs until some ancestor has a record: if 0 and 4 are recorded, a node below 4 gets 4's
    // device and the others the root's. 0 is returned when no record is found.
    for (uint32_t k = i; k != NO_NODE; k = nodes_[k].parent) {
        const auto at =
            std::lower_bound(devices_.begin(), devices_.end(), std::make_pair(k, uint64_t(0)));
        if (at != devices_.end() && at->first == k) return at->second;
    }
    return 0;
}

std::vector<uint32_t> file_counts(const Tree &tree) {
    std::vector<uint32_t> files(tree.size(), 0);
    for (uint32_t i = 0; i < tree.size(); ++i)
        if (!tree[i].is_dir) files[i] = 1;
    for (const SpecialFile &s : tree.specials()) files[s.node] = 0;
    // Backward, so that a directory's count is complete before it is added to its parent's; a
    // directory without files keeps 0. An empty tree skips the loop.
    for (uint32_t i = tree.size(); i-- > 1;) files[tree[i].parent] += files[i];
    return files;
}

void Tree::set_mtime(uint32_t i, int64_t t) {
    const uint32_t packed = pack_time(t);
    // 1 is the mark for a time kept in wide_times_: -5 is stored there in full, while 0 packs to 2
    // and needs no record. Only these records must come in node order, for the search in
    // wide_time().
    if (packed == 1) {
        if (!wide_times_.empty() && wide_times_.back().first >= i)
            throw std::logic_error("times must be recorded in node order");
        wide_times_.emplace_back(i, t);
    }
    times_[i] = packed;
    if (packed != 0) has_mtimes_ = true;
}

int64_t Tree::wide_time(uint32_t i) const {
    const auto at =
        std::lower_bound(wide_times_.begin(), wide_times_.end(), std::make_pair(i, INT64_MIN));
    return at != wide_times_.end() && at->first == i ? at->second : NO_TIME;
}

void Tree::set_owner(uint32_t i, const Owner &o) {
    // Nodes skipped get an Owner with mode 0, which reads as unknown, so owners may be set for
    // some nodes only.
    if (owners_.size() <= i) owners_.resize(i + 1);
    owners_[i] = o;
}

void Tree::add_special(const SpecialFile &s) {
    // A node recorded twice, or out of order, is refused because special() searches by halves.
    if (!specials_.empty() && specials_.back().node >= s.node)
        throw std::logic_error("special files must be recorded in node order");
    specials_.push_back(s);
}

const SpecialFile *Tree::special(uint32_t i) const {
    const auto at = std::lower_bound(specials_.begin(), specials_.end(), i,
                                     [](const SpecialFile &s, uint32_t n) { return s.node < n; });
    return at != specials_.end() && at->node == i ? &*at : nullptr;
}

const LinkedFile *Tree::link(uint32_t i) const {
    // add_link does not check the order, so this search relies on callers adding links by rising
    // node.
    const auto at = std::lower_bound(links_.begin(), links_.end(), i,
                                     [](const LinkedFile &l, uint32_t n) { return l.node < n; });
    return at != links_.end() && at->node == i ? &*at : nullptr;
}

}  // namespace treemap
