// SPDX-License-Identifier: MIT
#include "listing.h"

#include <stdio.h>
#include <string.h>
#include <time.h>

#include <algorithm>
#include <utility>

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
//
// With a comparison, the entries of both trees: a directory matched holds
// its new entries and the old ones that are gone. Entries of the old tree
// are numbered from now.size() on.
std::vector<uint32_t> name_ranks(const Tree &now, uint32_t root, const Tree *before = nullptr,
                                 const Comparison *cmp = nullptr) {
    const uint32_t base = now.size();
    const auto tree_of = [&](uint32_t v) -> const Tree & { return v < base ? now : *before; };
    const auto local = [&](uint32_t v) { return v < base ? v : v - base; };
    std::vector<uint32_t> rank(size_t(base) + (before ? before->size() : 0), 0);
    const auto key_less = [&](uint32_t a, uint32_t b) {
        const Tree &ta = tree_of(a), &tb = tree_of(b);
        const std::string_view x = ta.name(local(a)), y = tb.name(local(b));
        const size_t common = std::min(x.size(), y.size());
        const int order = memcmp(x.data(), y.data(), common);
        if (order != 0) return order < 0;
        // Past the common part: the '/' of a directory, or the end of a file's name.
        const int cx = x.size() > common     ? (unsigned char)x[common]
                       : ta[local(a)].is_dir ? '/'
                                             : -1;
        const int cy = y.size() > common     ? (unsigned char)y[common]
                       : tb[local(b)].is_dir ? '/'
                                             : -1;
        if (cx != cy) return cx < cy;
        return a < b;
    };
    const auto add_children = [&](uint32_t v, std::vector<uint32_t> &out) {
        const Tree &t = tree_of(v);
        const Node &n = t[local(v)];
        const uint32_t offset = v < base ? 0 : base;
        if (n.is_dir)
            for (uint32_t k = 0; k < n.child_count; ++k) {
                const uint32_t c = n.first_child + k;
                // An old entry matched is listed as the new one.
                if (offset == 0 || cmp->new_of[c] == NO_NODE) out.push_back(c + offset);
            }
    };
    std::vector<uint32_t> stack{root}, children;
    uint32_t next = 0;
    while (!stack.empty()) {
        const uint32_t v = stack.back();
        stack.pop_back();
        rank[v] = next++;
        children.clear();
        add_children(v, children);
        // A directory matched holds the old one's entries that are gone.
        if (v < base && cmp && cmp->old_of[v] != NO_NODE)
            add_children(cmp->old_of[v] + base, children);
        std::sort(children.begin(), children.end(), key_less);
        stack.insert(stack.end(), children.rbegin(), children.rend());
    }
    return rank;
}

// The depth of every node below `root`, NO_NODE for the rest: children
// come after their parents, so one pass finds them.
std::vector<uint32_t> depths_below(const Tree &tree, uint32_t root) {
    std::vector<uint32_t> depth(tree.size(), NO_NODE);
    if (root == NO_NODE) return depth;
    depth[root] = 0;
    for (uint32_t i = root + 1; i < tree.size(); ++i) {
        const uint32_t p = tree[i].parent;
        if (depth[p] != NO_NODE) depth[i] = depth[p] + 1;
    }
    return depth;
}

// -1, 0 or 1 as x is larger than, equal to or smaller than y: larger first.
template <typename T>
int larger_first(T x, T y) {
    return x > y ? -1 : x < y ? 1 : 0;
}

// The first `count` of `chosen` in the order of `before`, the rest dropped.
template <typename Before>
std::vector<uint32_t> first_of(std::vector<uint32_t> chosen, size_t count, const Before &before) {
    count = std::min(count, chosen.size());
    std::partial_sort(chosen.begin(), chosen.begin() + ptrdiff_t(count), chosen.end(), before);
    chosen.resize(count);
    chosen.shrink_to_fit();
    return chosen;
}

}  // namespace

std::vector<uint32_t> listed_entries(const Tree &tree, const ListingOptions &options,
                                     const std::vector<uint32_t> &files) {
    const uint32_t n = tree.size();
    if (n == 0 || options.count == 0) return {};
    // The entries at or below the root, down to --max-depth.
    std::vector<uint32_t> chosen;
    {
        const std::vector<uint32_t> depth = depths_below(tree, options.root);
        for (uint32_t i = options.root; i < n; ++i)
            if (depth[i] != NO_NODE &&
                (options.max_depth < 0 || int64_t(depth[i]) <= options.max_depth))
                chosen.push_back(i);
    }
    std::vector<uint32_t> rank;
    if (options.sort == SortKey::name) rank = name_ranks(tree, options.root);
    const bool reverse = options.reverse;
    const std::vector<uint64_t> *weight = options.weight;
    // The key first, the order of the scan among entries alike in it.
    const auto before = [&](uint32_t a, uint32_t b) {
        int order = 0;  // < 0 when a's key puts it first
        switch (options.sort) {
        case SortKey::size: {
            const uint64_t x = weight ? (*weight)[a] : tree[a].size;
            const uint64_t y = weight ? (*weight)[b] : tree[b].size;
            order = larger_first(x, y);
            break;
        }
        case SortKey::name: order = -larger_first(rank[a], rank[b]); break;
        case SortKey::files: order = larger_first(files[a], files[b]); break;
        case SortKey::mtime: {
            // Unknown times go last either way round.
            const int64_t x = tree.mtime(a), y = tree.mtime(b);
            if ((x == NO_TIME) != (y == NO_TIME)) return y == NO_TIME;
            order = larger_first(x, y);
            break;
        }
        }
        if (order != 0) return reverse ? order > 0 : order < 0;
        return a < b;
    };
    return first_of(std::move(chosen), options.count, before);
}

namespace {

// Both trees of a comparison seen as one: entries of the new one by their
// own index, those of the old one from now.size() on.
struct Both {
    const Tree &now, &before;
    const Comparison &cmp;
    uint32_t base() const { return now.size(); }
    bool is_old(uint32_t v) const { return v >= base(); }
    uint64_t new_size(uint32_t v) const { return is_old(v) ? 0 : now[v].size; }
    uint64_t old_size(uint32_t v) const {
        if (is_old(v)) return before[v - base()].size;
        return cmp.old_of[v] == NO_NODE ? 0 : before[cmp.old_of[v]].size;
    }
    bool is_new(uint32_t v) const { return !is_old(v) && cmp.old_of[v] == NO_NODE; }
    uint64_t change(uint32_t v) const {
        const uint64_t a = old_size(v), b = new_size(v);
        return a > b ? a - b : b - a;
    }
    const Node &node(uint32_t v) const { return is_old(v) ? before[v - base()] : now[v]; }
    int64_t mtime(uint32_t v) const { return is_old(v) ? before.mtime(v - base()) : now.mtime(v); }
    // An old entry's path is shown below the new entry its nearest
    // ancestor matched, so that both trees' entries read alike.
    std::string path(uint32_t v) const {
        if (!is_old(v)) return now.path(v);
        std::vector<uint32_t> chain;
        uint32_t k = v - base();
        for (; k != NO_NODE && cmp.new_of[k] == NO_NODE; k = before[k].parent) chain.push_back(k);
        std::string p = k == NO_NODE ? std::string() : now.path(cmp.new_of[k]);
        for (size_t i = chain.size(); i-- > 0;) {
            if (!p.empty() && p.back() != '/') p += '/';
            p += before.name(chain[i]);
        }
        return p;
    }
};

}  // namespace

std::vector<uint32_t> changed_entries(const Tree &now, const ListingOptions &options) {
    const Both both{now, *options.before, *options.comparison};
    const uint32_t base = both.base();
    if (now.empty() || options.count == 0) return {};
    const uint32_t old_root = both.cmp.old_of[options.root];
    const auto within = [&](uint32_t d) {
        return d != NO_NODE && (options.max_depth < 0 || int64_t(d) <= options.max_depth);
    };
    // Links, sockets, pipes and devices take no room, and a scan keeps them
    // only for --export: one saved with them and one without differ in them
    // alone, so they are never listed as new or gone.
    std::vector<uint32_t> chosen;
    {
        const std::vector<uint32_t> depth = depths_below(now, options.root);
        for (uint32_t i = 0; i < base; ++i)
            if (within(depth[i]) && !now.special(i) && (both.is_new(i) || both.change(i) != 0))
                chosen.push_back(i);
    }
    {
        const std::vector<uint32_t> depth = depths_below(both.before, old_root);
        for (uint32_t j = 0; j < both.before.size(); ++j)
            if (within(depth[j]) && !both.before.special(j) && both.cmp.new_of[j] == NO_NODE)
                chosen.push_back(base + j);
    }
    std::vector<uint32_t> rank, new_files, old_files;
    if (options.sort == SortKey::name)
        rank = name_ranks(now, options.root, &both.before, &both.cmp);
    if (options.sort == SortKey::files) {
        new_files = file_counts(now);
        old_files = file_counts(both.before);
    }
    const auto files = [&](uint32_t v) {
        return both.is_old(v) ? old_files[v - base] : new_files[v];
    };
    const auto before = [&](uint32_t a, uint32_t b) {
        int order = 0;
        if (options.by_change) {
            order = larger_first(both.change(a), both.change(b));
        } else {
            switch (options.sort) {
            case SortKey::size: order = larger_first(both.new_size(a), both.new_size(b)); break;
            case SortKey::name: order = -larger_first(rank[a], rank[b]); break;
            case SortKey::files: order = larger_first(files(a), files(b)); break;
            case SortKey::mtime: {
                const int64_t x = both.mtime(a), y = both.mtime(b);
                if ((x == NO_TIME) != (y == NO_TIME)) return y == NO_TIME;
                order = larger_first(x, y);
                break;
            }
            }
        }
        if (order != 0) return options.reverse ? order > 0 : order < 0;
        return a < b;
    };
    return first_of(std::move(chosen), options.count, before);
}

namespace {

bool write_changes(const Tree &now, const ListingOptions &options, const ListingSink &sink) {
    const Both both{now, *options.before, *options.comparison};
    const std::vector<uint32_t> listed = changed_entries(now, options);
    const auto old_text = [&](uint32_t v) {
        return both.is_new(v) ? std::string("-") : short_size(both.old_size(v), options.units);
    };
    const auto new_text = [&](uint32_t v) {
        return both.is_old(v) ? std::string("-") : short_size(both.new_size(v), options.units);
    };
    const auto change = [&](uint32_t v) {
        return change_text(both.old_size(v), both.new_size(v), both.is_new(v), both.is_old(v),
                           options.units);
    };
    size_t old_width = 0, new_width = 0, change_width = 0, time_width = 0;
    for (const uint32_t v : listed) {
        old_width = std::max(old_width, old_text(v).size());
        new_width = std::max(new_width, new_text(v).size());
        change_width = std::max(change_width, change(v).size());
        if (options.times) time_width = std::max(time_width, listing_time(both.mtime(v)).size());
    }
    std::string buffer;
    const auto pad = [&](const std::string &s, size_t width) {
        buffer.append(width - std::min(width, s.size()), ' ');
        buffer += s;
        buffer += "  ";
    };
    for (const uint32_t v : listed) {
        pad(old_text(v), old_width);
        pad(new_text(v), new_width);
        pad(change(v), change_width);
        if (options.times) pad(listing_time(both.mtime(v)), time_width);
        buffer += quote(both.path(v));
        if (both.node(v).is_dir && buffer.back() != '/') buffer += '/';
        buffer += '\n';
        if (buffer.size() >= (1 << 16)) {
            if (!sink(buffer.data(), buffer.size())) return false;
            buffer.clear();
        }
    }
    return buffer.empty() || sink(buffer.data(), buffer.size());
}

}  // namespace

bool write_listing(const Tree &tree, const ListingOptions &options, const ListingSink &sink) {
    if (options.comparison) return write_changes(tree, options, sink);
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
