// SPDX-License-Identifier: MIT
#include "listing.h"

#include <stdio.h>
#include <string.h>
#include <time.h>

#include <algorithm>

#include "quote.h"

namespace treemap {

bool parse_sort_key(const std::string &word, SortKey &key) {
    static const struct {
        const char *word;
        SortKey key;
    } KEYS[] = {{"size", SortKey::size},
                {"name", SortKey::name},
                {"files", SortKey::files},
                {"mtime", SortKey::mtime}};
    for (const auto &k : KEYS)
        if (word == k.word) {
            key = k.key;
            return true;
        }
    return false;
}

std::string listing_time(int64_t t) {
    if (t == NO_TIME) return "-";
    const time_t when = time_t(t);
    struct tm local;
    char text[64];
    if (int64_t(when) != t || !localtime_r(&when, &local) ||
        strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local) == 0)
        return std::to_string(t);  // beyond what the C library can date
    return text;
}

namespace {

// Each node's place among the paths at or below `root` in byte order, as
// the listing shows them: a directory's path ends in '/', so it comes just
// before what it holds, and each directory's entries are a block of their
// own, its children in the order of their names (a directory's with its
// '/'). A walk of the tree in that order numbers them.
std::vector<uint32_t> name_ranks(const Tree &tree, uint32_t root) {
    std::vector<uint32_t> rank(tree.size(), 0);
    const auto key_less = [&](uint32_t a, uint32_t b) {
        const std::string_view x = tree.name(a), y = tree.name(b);
        const size_t common = std::min(x.size(), y.size());
        const int order = memcmp(x.data(), y.data(), common);
        if (order != 0) return order < 0;
        // Past the common part: the '/' of a directory, or the end of a file's name.
        const int cx = x.size() > common ? (unsigned char)x[common] : tree[a].is_dir ? '/' : -1;
        const int cy = y.size() > common ? (unsigned char)y[common] : tree[b].is_dir ? '/' : -1;
        if (cx != cy) return cx < cy;
        return a < b;
    };
    std::vector<uint32_t> stack{root}, children;
    uint32_t next = 0;
    while (!stack.empty()) {
        const uint32_t v = stack.back();
        stack.pop_back();
        rank[v] = next++;
        const Node &n = tree[v];
        if (!n.is_dir || n.child_count == 0) continue;
        children.resize(n.child_count);
        for (uint32_t k = 0; k < n.child_count; ++k) children[k] = n.first_child + k;
        std::sort(children.begin(), children.end(), key_less);
        stack.insert(stack.end(), children.rbegin(), children.rend());
    }
    return rank;
}

}  // namespace

std::vector<uint32_t> listed_entries(const Tree &tree, const ListingOptions &options,
                                     const std::vector<uint32_t> &files) {
    const uint32_t n = tree.size();
    if (n == 0 || options.count == 0) return {};
    // Children come after their parents: one pass finds the depth of every
    // node below the root, and leaves NO_NODE for the rest.
    std::vector<uint32_t> chosen, depth(n, NO_NODE);
    depth[options.root] = 0;
    chosen.push_back(options.root);
    for (uint32_t i = options.root + 1; i < n; ++i) {
        const uint32_t p = tree[i].parent;
        if (depth[p] == NO_NODE) continue;
        depth[i] = depth[p] + 1;
        if (options.max_depth < 0 || int64_t(depth[i]) <= options.max_depth) chosen.push_back(i);
    }
    depth = {};
    std::vector<uint32_t> rank;
    if (options.sort == SortKey::name) rank = name_ranks(tree, options.root);
    const bool reverse = options.reverse;
    // The key first, the order of the scan among entries alike in it.
    const auto before = [&](uint32_t a, uint32_t b) {
        int order = 0;  // < 0 when a's key puts it first
        switch (options.sort) {
        case SortKey::size:
            order = tree[a].size > tree[b].size ? -1 : tree[a].size < tree[b].size ? 1 : 0;
            break;
        case SortKey::name: order = rank[a] < rank[b] ? -1 : rank[a] > rank[b] ? 1 : 0; break;
        case SortKey::files: order = files[a] > files[b] ? -1 : files[a] < files[b] ? 1 : 0; break;
        case SortKey::mtime: {
            // Unknown times go last either way round.
            const int64_t x = tree.mtime(a), y = tree.mtime(b);
            if ((x == NO_TIME) != (y == NO_TIME)) return y == NO_TIME;
            order = x > y ? -1 : x < y ? 1 : 0;
            break;
        }
        }
        if (order != 0) return reverse ? order > 0 : order < 0;
        return a < b;
    };
    const size_t count = std::min(options.count, chosen.size());
    std::partial_sort(chosen.begin(), chosen.begin() + ptrdiff_t(count), chosen.end(), before);
    chosen.resize(count);
    chosen.shrink_to_fit();
    return chosen;
}

bool write_listing(const Tree &tree, const ListingOptions &options, const ListingSink &sink) {
    const std::vector<uint32_t> files = file_counts(tree);
    const std::vector<uint32_t> listed = listed_entries(tree, options, files);
    // The widths of the columns first, from the short parts of each line.
    size_t size_width = 0, files_width = 0, time_width = 0;
    for (const uint32_t i : listed) {
        size_width = std::max(size_width, short_size(tree[i].size, options.units).size());
        if (tree[i].is_dir) files_width = std::max(files_width, std::to_string(files[i]).size());
        if (options.times) time_width = std::max(time_width, listing_time(tree.mtime(i)).size());
    }
    const uint64_t total = tree.empty() ? 0 : tree[options.root].size;
    std::string buffer;
    constexpr size_t CHUNK = 1 << 16;
    const auto pad = [&](const std::string &s, size_t width) {
        buffer.append(width - std::min(width, s.size()), ' ');
        buffer += s;
        buffer += "  ";
    };
    for (const uint32_t i : listed) {
        const Node &node = tree[i];
        pad(short_size(node.size, options.units), size_width);
        char share[16];
        snprintf(share, sizeof share, "%.1f%%",
                 total ? 100.0 * double(node.size) / double(total) : 0.0);
        pad(share, 6);
        if (files_width > 0) pad(node.is_dir ? std::to_string(files[i]) : "", files_width);
        if (options.times) pad(listing_time(tree.mtime(i)), time_width);
        buffer += quote(tree.path(i));
        if (node.is_dir && buffer.back() != '/') buffer += '/';
        buffer += '\n';
        if (buffer.size() >= CHUNK) {
            if (!sink(buffer.data(), buffer.size())) return false;
            buffer.clear();
        }
    }
    return buffer.empty() || sink(buffer.data(), buffer.size());
}

std::string top_listing(const Tree &tree, const ListingOptions &options) {
    std::string out;
    write_listing(tree, options, [&](const char *data, size_t size) {
        out.append(data, size);
        return true;
    });
    return out;
}

}  // namespace treemap
