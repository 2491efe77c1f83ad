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

#include "file_id.h"

namespace treemap {

constexpr uint32_t NO_NODE = UINT32_MAX;
// A modification time that is not known.
constexpr int64_t NO_TIME = INT64_MIN;

// Modification times kept in 32 bits: 0 unknown, 1 kept aside at full width
// (before 1970 or after 2106), else seconds since the epoch plus 2.
inline uint32_t pack_time(int64_t t) {
    if (t == NO_TIME) return 0;
    return t >= 0 && t <= int64_t(UINT32_MAX) - 2 ? uint32_t(t + 2) : 1;
}
// The time `packed` stands for, or `wide` where it was kept aside.
inline int64_t unpack_time(uint32_t packed, int64_t wide) {
    return packed == 0 ? NO_TIME : packed == 1 ? wide : int64_t(packed) - 2;
}

// What ncdu's extended saved scans keep of an entry besides its time; a
// mode of 0 means unknown.
struct Owner {
    uint32_t mode = 0, uid = 0, gid = 0;  // mode is st_mode, the kind of entry with it
};

// An entry that is neither a regular file nor a directory (a symbolic link,
// a device, a pipe, a socket): drawn as taking no room, as the scan of the
// disk counts it, its own sizes kept for the saved scans that write them.
struct SpecialFile {
    uint32_t node;
    uint64_t apparent, blocks;
};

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
    bool read_error = false;  // an entry that could not be read, or not wholly
};

// A file counted once among several names (hard links, or links followed
// with -L): what a saved scan needs to count it once again.
struct LinkedFile {
    uint32_t node;
    uint32_t links;        // its link count
    FileId id;             // the device is the node's own (see Tree::device)
    uint64_t size, other;  // its sizes, which every name but the first shows as 0
};

// Where the nodes of a tree went when some were taken out: node k that
// stayed is now at k less the nodes taken out before it.
class NodeMap {
   public:
    NodeMap() = default;
    explicit NodeMap(std::vector<uint32_t> gone_before) : gone_(std::move(gone_before)) {}
    // NO_NODE for a node taken out (or NO_NODE itself).
    uint32_t operator()(uint32_t k) const {
        if (k == NO_NODE || k >= gone_.size()) return k;
        return gone_[k] == NO_NODE ? NO_NODE : k - gone_[k];
    }

   private:
    std::vector<uint32_t> gone_;  // per node: those removed before it, or NO_NODE
};

class Tree {
   public:
    // Starts a new tree whose root is `name`.
    uint32_t set_root(std::string_view name, bool is_dir, uint64_t size = 0, uint64_t other = 0);

    // Appends a child of `dir`. A directory's children are added together:
    // nothing else may be added between the first and the last of them.
    // `other` is the size in the measure not drawn (see apparent_size).
    uint32_t add_child(uint32_t dir, std::string_view name, bool is_dir, uint64_t size = 0,
                       uint64_t other = 0);
    // Makes room for `nodes` nodes and `name_bytes` bytes of names, so that
    // a tree whose size is known grows without copying.
    void reserve(size_t nodes, size_t name_bytes);
    // Sets every directory's sizes to the sums of its children's.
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

    // Whether `size` is the apparent size (st_size) and `other` the space on
    // disk, or the other way round.
    bool apparent_size = false;
    uint64_t other_size(uint32_t i) const { return other_[i]; }

    // Records that node `i` lies on device `dev`; kept for the root and
    // wherever a node's device differs from its parent's. Nodes are recorded
    // in increasing order.
    void set_device(uint32_t i, uint64_t dev);
    // The device of node `i`, from the nearest record at or above it.
    uint64_t device(uint32_t i) const;
    // Whether node `i` has a device record of its own.
    bool has_device(uint32_t i) const;

    // Modification times, seconds since the epoch; NO_TIME where unknown.
    // Set in increasing node order.
    void set_mtime(uint32_t i, int64_t t);
    int64_t mtime(uint32_t i) const {
        const uint32_t packed = i < times_.size() ? times_[i] : 0;
        return packed == 1 ? wide_time(i) : unpack_time(packed, NO_TIME);
    }
    // Whether any node's time is known.
    bool has_mtimes() const { return has_mtimes_; }

    // Mode and owner of node `i` (from a scan that was asked for them, or an
    // extended saved scan); a mode of 0 where unknown.
    void set_owner(uint32_t i, const Owner &o);
    Owner owner(uint32_t i) const { return i < owners_.size() ? owners_[i] : Owner{}; }
    bool has_owners() const { return !owners_.empty(); }

    // Records that node `i`, a leaf of size 0, is a link, device, pipe or
    // socket of the sizes given; nodes in increasing order.
    void add_special(const SpecialFile &s);
    // The record of node `i`, or null.
    const SpecialFile *special(uint32_t i) const;
    const std::vector<SpecialFile> &specials() const { return specials_; }

    // Inode numbers, kept only when asked for before the tree is built (a
    // scan keeps asking as long as the tree it fills does): the terminal
    // browser checks an entry is still the one scanned before it deletes it.
    void keep_inodes(bool keep) { keep_inodes_ = keep; }
    bool keeps_inodes() const { return keep_inodes_; }
    void set_inode(uint32_t i, uint64_t ino) {
        if (keep_inodes_) inodes_[i] = ino;
    }
    uint64_t inode(uint32_t i) const { return keep_inodes_ ? inodes_[i] : 0; }

    // Takes the `nodes` and everything below them out of the tree (never
    // the root), the sizes above them made smaller by theirs. The nodes
    // after them move down: the map returned says where each went.
    NodeMap remove(const std::vector<uint32_t> &nodes);
    // Puts what is below the root of `sub` (a new scan of directory `dir`)
    // in place of what `dir` holds, the sizes above it updated. The new
    // entries come last; the map says where the nodes that stay went.
    NodeMap replace_children(uint32_t dir, const Tree &sub);

    // Records a file counted once among several names; nodes in increasing order.
    void add_link(const LinkedFile &link) { links_.push_back(link); }
    // The record of node `i`, or null.
    const LinkedFile *link(uint32_t i) const;

   private:
    // The steps of remove: the nodes gone (their sizes taken off their
    // ancestors), then the nodes and the records kept by node, compacted.
    std::vector<char> mark_gone(const std::vector<uint32_t> &taken);
    void compact_nodes(const std::vector<char> &gone, const NodeMap &map);
    void compact_records(const std::vector<char> &gone, const NodeMap &map);

    std::vector<Node> nodes_;
    std::string names_;
    std::vector<uint64_t> other_;
    std::vector<LinkedFile> links_;
    std::vector<std::pair<uint32_t, uint64_t>> devices_;
    std::vector<uint32_t> times_;                           // packed, one a node
    std::vector<std::pair<uint32_t, int64_t>> wide_times_;  // the times packing could not hold
    bool has_mtimes_ = false;
    std::vector<Owner> owners_;  // none, or as far as the last node given one
    std::vector<SpecialFile> specials_;

    int64_t wide_time(uint32_t i) const;
    std::vector<uint64_t> inodes_;
    bool keep_inodes_ = false;
};

// The files at or below every node of `tree`: 1 for a file, 0 for a link,
// device, pipe or socket, the sum of its children's for a directory.
std::vector<uint32_t> file_counts(const Tree &tree);

}  // namespace treemap

#endif
