// SPDX-License-Identifier: MIT
// Deleting scanned entries from the disk, for the terminal browser: only
// below a scanned directory, through directory descriptors that never
// follow a symbolic link nor cross into another file system, and only
// what is still the entry the scan saw (device and inode).
#ifndef TAMRIX_TREEMAP_REMOVAL_H
#define TAMRIX_TREEMAP_REMOVAL_H

#include <stdint.h>

#include <string>
#include <vector>

#include "tree.h"

namespace treemap {

// A directory the scan started from, by the node it is in the tree and the
// path it was given by. Entries below it may be removed; it may not.
struct RemovalRoot {
    uint32_t node;
    std::string path;
};

// The scanned directories among `paths`, as scanned into `tree` (which
// kept its inodes): the tree's root for one PATH, the root's children that
// are still the directories named for several. None for a saved scan.
std::vector<RemovalRoot> removal_roots(const Tree &tree, const std::vector<std::string> &paths);

struct RemovalFailure {
    std::string path;  // as the tree names it
    std::string reason;
};

struct Removal {
    // The nodes whose entries are gone from the disk, each with everything
    // below it: what Tree::remove takes out.
    std::vector<uint32_t> removed;
    // Every entry that could not be removed, with the reason; such an entry
    // and the directories above it stay.
    std::vector<RemovalFailure> failures;
};

// Removes node `node` of `tree` from the disk, and for a directory every
// entry of it the tree holds, deepest first. Each directory on the way is
// opened from its parent's descriptor with O_NOFOLLOW and must be on the
// device and inode the tree has for it; so must each entry before it is
// removed. A symbolic link where the scan followed one (-L) is removed
// itself, never what it leads to. In a directory being removed, entries
// the scan does not count (symbolic links, sockets, pipes, devices) are
// removed too; files and directories the tree does not hold (made since,
// left out, or on another file system) are kept, and so is the directory.
Removal remove_from_disk(const Tree &tree, uint32_t node, const std::vector<RemovalRoot> &roots);

}  // namespace treemap

#endif
