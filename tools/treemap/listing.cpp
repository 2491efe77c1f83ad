// SPDX-License-Identifier: MIT
#include "listing.h"

#include <stdio.h>

#include <algorithm>
#include <vector>

#include "quote.h"

namespace treemap {

// Ranks node indices by size, leaving the tree itself untouched, and formats the first `count` of
// them in two passes: one builds the cells and finds the widest, the next pads them into columns.
std::string top_listing(const Tree &tree, size_t count, SizeUnits units) {
    const uint32_t n = tree.size();
    const std::vector<uint32_t> files = file_counts(tree);
    std::vector<uint32_t> order(n);
    for (uint32_t i = 0; i < n; ++i) order[i] = i;
    count = std::min(count, order.size());
    // Only the first `count` places are put in order. The sort is not stable, so equal sizes are
    // told apart by index.
    std::partial_sort(order.begin(), order.begin() + ptrdiff_t(count), order.end(),
                      [&](uint32_t a, uint32_t b) {
                          return tree[a].size != tree[b].size ? tree[a].size > tree[b].size : a < b;
                      });

    struct Line {
        std::string size, share, files, path;
    };
    std::vector<Line> lines;
    size_t size_width = 0, files_width = 0;
    // Node 0 is the root; an empty tree has none to read.
    const uint64_t total = n ? tree[0].size : 0;
    for (size_t k = 0; k < count; ++k) {
        const uint32_t i = order[k];
        char share[16];
        snprintf(share, sizeof share, "%.1f%%",
                 total ? 100.0 * double(tree[i].size) / double(total) : 0.0);
        std::string path = quote(tree.path(i));
        // A path that already ends in '/' gets no second one.
        if (tree[i].is_dir && path.back() != '/') path += '/';
        lines.push_back(Line{short_size(tree[i].size, units), share,
                             tree[i].is_dir ? std::to_string(files[i]) : "", path});
        size_width = std::max(size_width, lines.back().size.size());
        files_width = std::max(files_width, lines.back().files.size());
    }
    std::string out;
    for (const Line &l : lines) {
        out += std::string(size_width - l.size.size(), ' ') + l.size + "  ";
        // Six columns fit "100.0%"; min() keeps a longer share from wrapping the subtraction.
        out += std::string(6 - std::min<size_t>(6, l.share.size()), ' ') + l.share + "  ";
        // The column vanishes when no directory is listed.
        if (files_width > 0) out += std::string(files_width - l.files.size(), ' ') + l.files + "  ";
        out += l.path + "\n";
    }
    return out;
}

}  // namespace treemap
