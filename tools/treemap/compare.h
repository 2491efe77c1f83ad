// SPDX-License-Identifier: MIT
// Two scans of one tree compared (--compare): every entry of the new one
// matched to the entry of the old one at the same path of names (raw
// bytes, a directory only with a directory, a file only with a file), so
// that what grew, shrank, came or went can be listed and drawn. A renamed
// directory is one gone and one new.
#ifndef TAMRIX_TREEMAP_COMPARE_H
#define TAMRIX_TREEMAP_COMPARE_H

#include <stdint.h>

#include <string>
#include <vector>

#include "palette.h"
#include "sizes.h"
#include "tree.h"

namespace treemap {

struct Comparison {
    // For each node of the new tree, the node of the old one at its path,
    // or NO_NODE for an entry that is new; and the other way round, NO_NODE
    // for one that is gone.
    std::vector<uint32_t> old_of, new_of;
};

// Matches `now` against `before`: their roots with each other whatever
// their names, and below each pair of directories matched, their entries
// by name (entries of one name, which only a saved scan can hold, in the
// order they come).
Comparison compare_trees(const Tree &now, const Tree &before);

// Both trees as one, for the report: every entry of the new tree, and
// below each directory matched the entries of the old one that are gone,
// each directory's entries in name order. Sizes are the new ones (0 for an
// entry gone); `before` and `before_other` hold each node's old sizes, in
// the measure counted and the other, NO_SIZE for an entry that is new.
constexpr uint64_t NO_SIZE = UINT64_MAX;
struct MergedTrees {
    Tree tree;
    std::vector<uint64_t> before, before_other;
    std::vector<uint8_t> state;  // each node's: MERGED_BOTH, MERGED_NEW or MERGED_GONE
};
enum : uint8_t { MERGED_BOTH, MERGED_NEW, MERGED_GONE };
MergedTrees merge_trees(const Tree &now, const Tree &before, const Comparison &cmp);

// How an entry changed, as the picture colours it.
enum class Change : uint8_t {
    is_new,
    grown_much,    // to 4 times its size or more
    grown,         // by a quarter or more
    grown_little,  // by less
    unchanged,
    shrunk_little,
    shrunk,       // to four fifths or less
    shrunk_much,  // to a quarter or less
};
constexpr int CHANGE_BANDS = 8;

Change change_of(uint64_t before, uint64_t now, bool is_new);
// The colour of each band: grown warm, shrunk cool, unchanged grey, new apart.
Color change_color(Change c);
// What the key calls it: "new", "grown 4x or more", ...
const char *change_label(Change c);

// An entry's age, as the picture colours it by --colour=age.
constexpr int AGE_BANDS = 8;  // the last is "time unknown"
// The band of a time, `now` being the time of the run.
int age_band(int64_t mtime, int64_t now);
// Newest warm to oldest cool; unknown grey.
Color age_color(int band);
const char *age_label(int band);
// The age in seconds below which a band holds its entries (the last two: none).
int64_t age_limit(int band);

// The colour keys of --colour=change and --colour=age, as --legend prints
// them: for every band, its colour, what it means, and the files drawn in
// it (by the new tree), their size and their share of the weight; with
// change, the files gone too, which have no tile.
struct KeyRow {
    Color color;
    std::string label;
    uint64_t files = 0, bytes = 0, weight = 0;
    bool drawn = true;  // false for the entries gone, which have no tile
};
std::vector<KeyRow> change_key_rows(const Tree &now, const Tree &before, const Comparison &cmp,
                                    const std::vector<uint64_t> &weight);
std::vector<KeyRow> age_key_rows(const Tree &tree, const std::vector<uint64_t> &weight,
                                 int64_t now);
std::string change_key(const Tree &now, const Tree &before, const Comparison &cmp,
                       const std::vector<uint64_t> &weight, SizeUnits units);
std::string age_key(const Tree &tree, const std::vector<uint64_t> &weight, int64_t now,
                    SizeUnits units);

// The signed change as the listing writes it: "+1.2G", "-340M", "0".
std::string change_text(uint64_t before, uint64_t now, bool is_new, bool is_gone, SizeUnits units);

}  // namespace treemap

#endif
