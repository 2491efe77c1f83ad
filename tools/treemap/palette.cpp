// SPDX-License-Identifier: MIT
#include "palette.h"

#include <stdio.h>

#include <algorithm>
#include <iterator>
#include <map>

namespace treemap {

// Colours files by extension. The constructor sums the tree's files per lower-cased extension,
// ranks the sums by weight and gives the leading ones a fixed colour each, folding what is left
// into one shared entry. It fills two views of the result: a ranked list for the colour key and a
// table sorted by extension, which color_for searches. Both sides derive the extension through
// extension_of, so a file is looked up under the key it was counted under.
std::string extension_of(std::string_view file_name) {
    // From the end, parts that are all digits are versions (libfoo.so.13),
    // not extensions; the part before them is the extension.
    size_t end = file_name.size();
    for (;;) {
        const size_t dot = end == 0 ? std::string_view::npos : file_name.rfind('.', end - 1);
        // No extension results from "README", ".bashrc" or "name."; "report.2024" also ends here,
        // once its digits are skipped and no dot is left.
        if (dot == std::string_view::npos || dot == 0 || dot + 1 == end) return "";
        const std::string_view part = file_name.substr(dot + 1, end - dot - 1);
        if (part.find_first_not_of("0123456789") == std::string_view::npos) {
            end = dot;
            continue;
        }
        std::string ext(part);
        for (char &ch : ext)
            if (ch >= 'A' && ch <= 'Z') ch = char(ch - 'A' + 'a');
        return ext;
    }
}

namespace {

constexpr Color PALETTE[] = {
    {66, 133, 244}, {219, 68, 55},  {244, 180, 0},  {15, 157, 88},  {171, 71, 188}, {0, 172, 193},
    {255, 112, 67}, {158, 157, 36}, {92, 107, 192}, {240, 98, 146}, {0, 137, 123},  {161, 120, 99},
};

}  // namespace

// The weight vector is indexed by tree node, so it must hold at least tree.size() values.
Palette::Palette(const Tree &tree, const std::vector<uint64_t> &weight) {
    std::map<std::string, PaletteEntry> by_ext;
    for (uint32_t i = 0; i < tree.size(); ++i) {
        if (tree[i].is_dir) continue;
        const std::string ext = extension_of(tree.name(i));
        PaletteEntry &e = by_ext[ext];
        e.extension = ext;
        ++e.files;
        e.bytes = add_saturating(e.bytes, tree[i].size);
        e.weight = add_saturating(e.weight, weight[i]);
        total_ = add_saturating(total_, weight[i]);
    }
    std::vector<PaletteEntry> ranked;
    for (auto &kv : by_ext) ranked.push_back(std::move(kv.second));
    // The map yields extensions in alphabetical order and the stable sort keeps that order among
    // equal weights, so ties get the same colours on each run.
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const auto &a, const auto &b) { return a.weight > b.weight; });
    // With 15 extensions and 12 colours, the first 12 get their own and the last 3 are summed into
    // the shared entry.
    const size_t n = std::min(ranked.size(), std::size(PALETTE));
    PaletteEntry other;
    other.color = OTHER_COLOR;
    other.other = true;
    for (size_t i = 0; i < ranked.size(); ++i) {
        if (i < n) {
            ranked[i].color = PALETTE[i];
            table_.emplace_back(ranked[i].extension, PALETTE[i]);
            entries_.push_back(ranked[i]);
        } else {
            other.files += ranked[i].files;
            other.bytes = add_saturating(other.bytes, ranked[i].bytes);
            other.weight = add_saturating(other.weight, ranked[i].weight);
        }
    }
    if (other.files > 0) entries_.push_back(other);
    std::sort(table_.begin(), table_.end(),
              [](const auto &a, const auto &b) { return a.first < b.first; });
}

Color Palette::color_for(std::string_view file_name) const {
    const std::string ext = extension_of(file_name);
    auto it = std::lower_bound(table_.begin(), table_.end(), ext,
                               [](const auto &e, const std::string &k) { return e.first < k; });
    // lower_bound may stop at the next greater extension, so the match must be checked.
    return it != table_.end() && it->first == ext ? it->second : OTHER_COLOR;
}

std::string hex_color(const Color &c) {
    // Seven characters and the terminating null.
    char buf[8];
    snprintf(buf, sizeof buf, "#%02x%02x%02x", c.r, c.g, c.b);
    return buf;
}

std::string entry_label(const PaletteEntry &e) {
    if (e.other) return "(other)";
    return e.extension.empty() ? "(none)" : e.extension;
}

std::string share_text(const PaletteEntry &e, uint64_t total) {
    char buf[16];
    // A zero total gives "0.0%" instead of dividing by zero.
    snprintf(buf, sizeof buf, "%.1f%%", total ? 100.0 * double(e.weight) / double(total) : 0.0);
    return buf;
}

}  // namespace treemap
