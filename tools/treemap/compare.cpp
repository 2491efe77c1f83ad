// SPDX-License-Identifier: MIT
#include "compare.h"

#include <string.h>

#include <algorithm>
#include <array>

namespace treemap {

namespace {

// Byte order of names, unsigned, a shorter name before a longer one it begins.
bool name_less(std::string_view a, std::string_view b) {
    // memcmp compares bytes as unsigned and over the common length alone, so a tie there is
    // settled by length: "ab" against "abc" gives 0 over two bytes, then 2 < 3 puts "ab" first.
    // compare_trees and merge_trees both rely on this one order.
    const int order = memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
    return order != 0 ? order < 0 : a.size() < b.size();
}

// The children of `dir` in name order; those of one name in tree order.
void sorted_children(const Tree &t, uint32_t dir, std::vector<uint32_t> &out) {
    const Node &d = t[dir];
    out.resize(d.child_count);
    // A directory's children are one run of node numbers from first_child, so the list can be
    // built without looking at the nodes. `out` is the caller's buffer, overwritten on every call.
    for (uint32_t k = 0; k < d.child_count; ++k) out[k] = d.first_child + k;
    // A scan's are in name order already; several PATHs' are not.
    if (std::is_sorted(out.begin(), out.end(),
                       [&](uint32_t a, uint32_t b) { return name_less(t.name(a), t.name(b)); }))
        return;
    // Stable, so that entries of one name keep their tree order and compare_trees pairs the first
    // with the first.
    std::stable_sort(out.begin(), out.end(),
                     [&](uint32_t a, uint32_t b) { return name_less(t.name(a), t.name(b)); });
}

}  // namespace

Comparison compare_trees(const Tree &now, const Tree &before) {
    Comparison c;
    // Everything starts out unmatched, so the early return below, for an empty tree or roots of
    // different kinds, leaves each entry new or gone.
    c.old_of.assign(now.size(), NO_NODE);
    c.new_of.assign(before.size(), NO_NODE);
    if (now.empty() || before.empty() || now[0].is_dir != before[0].is_dir) return c;
    // A stack of matched pairs still to be recorded, in place of recursion, so that a deep tree
    // costs no call stack. Nothing below an unmatched directory gets here, which leaves its whole
    // subtree at NO_NODE.
    std::vector<std::pair<uint32_t, uint32_t>> pairs{{0, 0}};
    std::vector<uint32_t> a, b;
    while (!pairs.empty()) {
        // Copied out, since pop_back ends the element's life and emplace_back below may move the
        // rest.
        const auto [n, o] = pairs.back();
        pairs.pop_back();
        c.old_of[n] = o;
        c.new_of[o] = n;
        if (!now[n].is_dir) continue;
        sorted_children(now, n, a);
        sorted_children(before, o, b);
        // A merge of the two lists of names.
        for (size_t i = 0, j = 0; i < a.size() && j < b.size();) {
            const std::string_view x = now.name(a[i]), y = before.name(b[j]);
            if (name_less(x, y)) {
                // Both lists are sorted, so a name smaller than the other list's current one
                // cannot turn up there later. With a, c now and b, c before: a is passed over as
                // new, b as gone, and c pairs with c.
                ++i;
            } else if (name_less(y, x)) {
                ++j;
            } else {
                // A file turned directory, or the other way, is one gone and one new.
                if (now[a[i]].is_dir == before[b[j]].is_dir) pairs.emplace_back(a[i], b[j]);
                // Both sides advance even when the kinds differ. With two entries "x" now and one
                // before, the first uses up the old one and the second stays new.
                ++i, ++j;
            }
        }
    }
    return c;
}

MergedTrees merge_trees(const Tree &now, const Tree &before, const Comparison &cmp) {
    MergedTrees m;
    // Without a root there is no old_of[0] to read below.
    if (now.empty()) return m;
    Tree &t = m.tree;
    t.apparent_size = now.apparent_size;
    // Each node of the merged tree with the nodes it stands for.
    struct Item {
        uint32_t node, now, old;
    };
    // Records what add_child and set_root are not given. The three push_backs go by position and
    // not by `u`, so this must run once for each node, right after it is made and in the order of
    // creation, or the vectors no longer line up with the tree.
    const auto add = [&](uint32_t u, uint32_t n, uint32_t o) {
        const bool from_now = n != NO_NODE;
        const Tree &src = from_now ? now : before;
        const uint32_t s = from_now ? n : o;
        if (from_now && now.mtime(n) != NO_TIME) t.set_mtime(u, now.mtime(n));
        if (!from_now && before.mtime(o) != NO_TIME) t.set_mtime(u, before.mtime(o));
        if (const SpecialFile *sp = src.special(s))
            t.add_special(SpecialFile{u, sp->apparent, sp->blocks});
        m.before.push_back(o == NO_NODE ? NO_SIZE : before[o].size);
        m.before_other.push_back(o == NO_NODE ? NO_SIZE : before.other_size(o));
        m.state.push_back(o == NO_NODE ? MERGED_NEW : n == NO_NODE ? MERGED_GONE : MERGED_BOTH);
    };
    // NO_NODE when the roots did not match. Gone entries are reached through an item's `old`, so
    // in that case the old tree adds nothing and all is new.
    const uint32_t root_old = cmp.old_of[0];
    t.set_root(now.name(0), now[0].is_dir, now[0].is_dir ? 0 : now[0].size,
               now[0].is_dir ? 0 : now.other_size(0));
    add(0, 0, root_old);
    std::vector<Item> todo{{0, 0, root_old}};
    std::vector<Item> kids;
    // Breadth first, so that all children of one directory are added in one go before those of the
    // next. The list grows during the loop, hence the index and the copy of the item.
    for (size_t k = 0; k < todo.size(); ++k) {
        const Item it = todo[k];
        kids.clear();
        if (it.now != NO_NODE && now[it.now].is_dir)
            for (uint32_t c = now[it.now].first_child;
                 c < now[it.now].first_child + now[it.now].child_count; ++c)
                kids.push_back(Item{0, c, cmp.old_of[c]});
        // Old children with a match came in with the new tree's above. Below a gone directory none
        // has a match, so its whole subtree follows as gone.
        if (it.old != NO_NODE && before[it.old].is_dir)
            for (uint32_t c = before[it.old].first_child;
                 c < before[it.old].first_child + before[it.old].child_count; ++c)
                if (cmp.new_of[c] == NO_NODE) kids.push_back(Item{0, NO_NODE, c});
        const auto name = [&](const Item &x) {
            return x.now != NO_NODE ? now.name(x.now) : before.name(x.old);
        };
        // Stable, so where a file "x" became a directory "x", the new entry comes before the gone
        // one.
        std::stable_sort(kids.begin(), kids.end(),
                         [&](const Item &a, const Item &b) { return name_less(name(a), name(b)); });
        for (Item &c : kids) {
            const bool from_now = c.now != NO_NODE;
            const Node &n = from_now ? now[c.now] : before[c.old];
            c.node = t.add_child(it.node, name(c), n.is_dir, from_now && !n.is_dir ? n.size : 0,
                                 from_now && !n.is_dir ? now.other_size(c.now) : 0);
            add(c.node, c.now, c.old);
            if (n.is_dir) todo.push_back(c);
        }
    }
    // Directories went in with size 0, so this has to wait until the last child is added.
    t.sum_sizes();
    return m;
}

// `before` is ignored for a new entry. Growth from 0 counts as grown_much and a fall to 0 as
// shrunk_much, with no division by either size.
Change change_of(uint64_t before, uint64_t now, bool is_new) {
    if (is_new) return Change::is_new;
    if (now == before) return Change::unchanged;
    // In whole numbers, so that no rounding moves an entry to another band.
    // Whether big / small >= num / den (den <= num), that is small <=
    // floor(big * den / num), computed so that nothing overflows.
    const auto at_least = [](uint64_t big, uint64_t small, uint64_t num, uint64_t den) {
        // Splitting `big` into quotient and remainder keeps den * big from being formed. For 8
        // grown to 10 with 5 / 4: 4 * 2 + 4 * 0 / 5 = 8, and 8 <= 8 holds; from 9 it does not.
        return small <= den * (big / num) + den * (big % num) / num;
    };
    if (now > before) {
        // The wider ratio goes first, as whatever passes 4 / 1 passes 5 / 4 too.
        if (at_least(now, before, 4, 1)) return Change::grown_much;
        if (at_least(now, before, 5, 4)) return Change::grown;
        return Change::grown_little;
    }
    // The same ratios with the sizes swapped: 100 to 80 is shrunk, 100 to 81 shrunk_little, 100 to
    // 25 shrunk_much.
    if (at_least(before, now, 4, 1)) return Change::shrunk_much;
    if (at_least(before, now, 5, 4)) return Change::shrunk;
    return Change::shrunk_little;
}

namespace {

// Indexed by the value of Change, so the rows must keep the order of that enum.
const struct {
    Color color;
    const char *label;
} CHANGES[CHANGE_BANDS] = {
    {{214, 60, 214}, "new"},
    {{200, 24, 24}, "grown to 4x or more"},
    {{236, 112, 40}, "grown by 1/4 or more"},
    {{240, 190, 150}, "grown by less"},
    {{168, 168, 168}, "unchanged"},
    {{160, 190, 232}, "shrunk by less"},
    {{64, 120, 216}, "shrunk by 1/5 or more"},
    {{24, 40, 160}, "shrunk to 1/4 or less"},
};

constexpr int64_t DAY = 86400;
// age_band takes the first row whose limit exceeds the age, so the limits must rise. It compares
// neither of the last two.
const struct {
    int64_t below;  // seconds of age
    Color color;
    const char *label;
} AGES[AGE_BANDS] = {
    {DAY, {214, 40, 32}, "less than a day old"},
    {7 * DAY, {240, 120, 40}, "less than a week"},
    {31 * DAY, {236, 200, 60}, "less than a month"},
    {365 * DAY, {140, 200, 80}, "less than a year"},
    {3 * 365 * DAY, {60, 170, 160}, "less than 3 years"},
    {10 * 365 * DAY, {60, 110, 210}, "less than 10 years"},
    {INT64_MAX, {60, 50, 150}, "10 years or more"},
    {0, {168, 168, 168}, "time unknown"},
};

}  // namespace

Color change_color(Change c) {
    return CHANGES[int(c)].color;
}
const char *change_label(Change c) {
    return CHANGES[int(c)].label;
}

int age_band(int64_t mtime, int64_t now) {
    if (mtime == NO_TIME) return AGE_BANDS - 1;
    // A time in the future is as new as can be.
    const uint64_t age = mtime >= now ? 0 : uint64_t(now) - uint64_t(mtime);
    // Limits are exclusive: an age of 86399 seconds is band 0, 86400 is band 1. The loop stops at
    // the row before "time unknown", which takes whatever is older than the rest.
    int band = 0;
    while (band < AGE_BANDS - 2 && age >= uint64_t(AGES[band].below)) ++band;
    return band;
}
Color age_color(int band) {
    return AGES[band].color;
}
const char *age_label(int band) {
    return AGES[band].label;
}
int64_t age_limit(int band) {
    return band < AGE_BANDS - 2 ? AGES[band].below : 0;
}

namespace {

std::string key_table(const std::vector<KeyRow> &rows, uint64_t total, SizeUnits units) {
    constexpr int COLUMNS = 5;
    std::vector<std::array<std::string, COLUMNS>> cells;
    cells.push_back({"colour", "meaning", "files", "size", "share"});
    for (const KeyRow &r : rows)
        cells.push_back({r.drawn ? hex_color(r.color) : "-", r.label, std::to_string(r.files),
                         short_size(r.bytes, units),
                         r.drawn ? share_text(r.weight, total) : std::string("-")});
    // The heading row is measured with the others, so no cell is wider than its column and the
    // padding below cannot go negative.
    size_t width[COLUMNS] = {0};
    for (const auto &row : cells)
        for (int c = 0; c < COLUMNS; ++c) width[c] = std::max(width[c], row[size_t(c)].size());
    std::string out;
    for (const auto &row : cells) {
        std::string line;
        for (int c = 0; c < COLUMNS; ++c) {
            const std::string &cell = row[size_t(c)];
            const std::string pad(width[c] - cell.size(), ' ');
            if (c > 0) line += "  ";
            line += c < 2 ? cell + pad : pad + cell;  // text left, numbers right
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out += line + "\n";
    }
    return out;
}

void count(KeyRow &row, const Tree &tree, uint32_t i, const std::vector<uint64_t> &weight) {
    ++row.files;
    row.bytes = add_saturating(row.bytes, tree[i].size);
    row.weight = add_saturating(row.weight, weight[i]);
}

}  // namespace

std::vector<KeyRow> change_key_rows(const Tree &now, const Tree &before, const Comparison &cmp,
                                    const std::vector<uint64_t> &weight) {
    // One row more than there are bands, for the files gone.
    std::vector<KeyRow> rows(CHANGE_BANDS + 1);
    for (int b = 0; b < CHANGE_BANDS; ++b)
        rows[size_t(b)] = KeyRow{CHANGES[b].color, CHANGES[b].label};
    rows.back() = KeyRow{{0, 0, 0}, "gone (no tile)", 0, 0, 0, false};
    for (uint32_t i = 0; i < now.size(); ++i) {
        // Directories are left out because their sizes already hold those of their files.
        if (now[i].is_dir || now.special(i)) continue;
        const uint32_t o = cmp.old_of[i];
        count(rows[size_t(change_of(o == NO_NODE ? 0 : before[o].size, now[i].size, o == NO_NODE))],
              now, i, weight);
    }
    for (uint32_t j = 0; j < before.size(); ++j)
        if (!before[j].is_dir && !before.special(j) && cmp.new_of[j] == NO_NODE) {
            // count() does not fit here: `weight` is indexed by the new tree's nodes, and `j` is a
            // node of the old one.
            ++rows.back().files;
            rows.back().bytes = add_saturating(rows.back().bytes, before[j].size);
        }
    return rows;
}

std::string change_key(const Tree &now, const Tree &before, const Comparison &cmp,
                       const std::vector<uint64_t> &weight, SizeUnits units) {
    // Shares are taken of the root's weight; an empty tree has no weight[0] to read.
    return key_table(change_key_rows(now, before, cmp, weight), now.empty() ? 0 : weight[0], units);
}

std::vector<KeyRow> age_key_rows(const Tree &tree, const std::vector<uint64_t> &weight,
                                 int64_t now) {
    std::vector<KeyRow> rows(AGE_BANDS);
    for (int b = 0; b < AGE_BANDS; ++b) rows[size_t(b)] = KeyRow{AGES[b].color, AGES[b].label};
    for (uint32_t i = 0; i < tree.size(); ++i)
        if (!tree[i].is_dir && !tree.special(i))
            count(rows[size_t(age_band(tree.mtime(i), now))], tree, i, weight);
    return rows;
}

std::string age_key(const Tree &tree, const std::vector<uint64_t> &weight, int64_t now,
                    SizeUnits units) {
    return key_table(age_key_rows(tree, weight, now), tree.empty() ? 0 : weight[0], units);
}

std::string change_text(uint64_t before, uint64_t now, bool is_new, bool is_gone, SizeUnits units) {
    // New and gone come before the test for equality, or an empty file that came or went would
    // read "0".
    if (is_new) return "new";
    if (is_gone) return "gone";
    if (now == before) return "0";
    // The smaller is taken from the larger, as the sizes are unsigned: 300 to 100 gives "-" and
    // the text for 200.
    return (now > before ? "+" : "-") +
           short_size(now > before ? now - before : before - now, units);
}

}  // namespace treemap
