// SPDX-License-Identifier: MIT
// The listing of the tamrix-treemap tool (--top): the largest entries of the
// tree (or those first in another order), directories and files alike, one
// line each, for a terminal or a pipe, written as each line is formed.
#ifndef TAMRIX_TREEMAP_LISTING_H
#define TAMRIX_TREEMAP_LISTING_H

#include <stddef.h>
#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

#include "compare.h"
#include "sizes.h"
#include "tree.h"

namespace treemap {

// What the listing is ordered by.
enum class SortKey {
    size,   // largest first
    name,   // the path, byte by byte, as sort does in the C locale
    files,  // most files first
    mtime,  // newest first; entries of unknown time last
};

// Parses "size", "name", "files" or "mtime".
bool parse_sort_key(const std::string &word, SortKey &key);

struct ListingOptions {
    size_t count = 0;        // lines, at most
    uint32_t root = 0;       // the directory listed, itself and what it holds
    int64_t max_depth = -1;  // levels below `root` listed, as du -d; -1 for all
    SortKey sort = SortKey::size;
    bool reverse = false;  // the order turned round
    bool times = false;    // a column of modification times (local time, as du --time)
    SizeUnits units = SizeUnits::binary;
    // With --compare: the old tree and how it matches. The listing is then
    // of what changed: every entry whose size differs, new or gone, by the
    // size of its change unless `sort` says otherwise (`by_change`), with
    // the old size, the new one and the change.
    // Where the order of sizes is of other weights than the sizes shown.
    const std::vector<uint64_t> *weight = nullptr;
    const Tree *before = nullptr;
    const Comparison *comparison = nullptr;
    bool by_change = true;
};

// Where the text goes, a piece at a time; false stops the writing.
using ListingSink = std::function<bool(const char *data, size_t size)>;

// Writes the first `options.count` entries at or below `options.root` in
// the order asked for (entries alike in it in the order of the scan), one
// line each: the size, the share of the root's size, the number of files
// below a directory, the time if asked, and the path from the tree's root,
// quoted as ls quotes names, with a '/' after a directory. The columns are
// lined up. Lines are written as they are formed, so that memory holds one
// path at a time besides a few numbers a node. Returns false as soon as
// `sink` does.
bool write_listing(const Tree &tree, const ListingOptions &options, const ListingSink &sink);

// The same, as one string (for tests and small trees).
std::string top_listing(const Tree &tree, const ListingOptions &options);

// The entries at or below `options.root`, at most `options.max_depth`
// below it, the first `options.count` in the order asked for.
std::vector<uint32_t> listed_entries(const Tree &tree, const ListingOptions &options,
                                     const std::vector<uint32_t> &files);

// The same for a comparison: entries of both trees, those of the old one
// numbered from now.size() on.
std::vector<uint32_t> changed_entries(const Tree &now, const ListingOptions &options);

// The time as du --time writes it, "2027-01-03 21:52" in local time; "-"
// where unknown.
std::string listing_time(int64_t t);

}  // namespace treemap

#endif
