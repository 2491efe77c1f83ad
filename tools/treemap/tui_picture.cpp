// SPDX-License-Identifier: MIT
#include "tui_picture.h"

#include <stdio.h>

#include <algorithm>
#include <functional>
#include <new>
#include <stdexcept>

#include "tamrix_renderer.h"

namespace treemap {

namespace {

// A directory smaller than this many pixels is drawn as one tile, and a
// directory's entries smaller than a pixel share one: what a pixel cannot
// show is not laid out.
constexpr double SMALLEST_GROUP = 8;
constexpr double SMALLEST_ENTRY = 1;

// Byte order of the layout's colours: blue, green, red, as the pixels.
void set_color(tamrix_layout_node &node, Color c) {
    node.color[0] = c.b, node.color[1] = c.g, node.color[2] = c.r;
}

// The file a directory drawn as one tile is coloured after: the largest
// of its largest entries, followed down.
uint32_t heaviest_file(const Tree &tree, uint32_t dir,
                       const std::function<double(uint32_t)> &weight) {
    // A plain file comes back at once, since the loop only enters directories that have entries.
    // Each turn steps to the heaviest child, and the strict comparison keeps the first of equals,
    // so the same tree gives the same colour on each draw.
    uint32_t at = dir;
    while (tree[at].is_dir && tree[at].child_count > 0) {
        const Node &n = tree[at];
        uint32_t best = n.first_child;
        for (uint32_t k = n.first_child + 1; k < n.first_child + n.child_count; ++k)
            if (weight(k) > weight(best)) best = k;
        at = best;
    }
    // The walk can end in an empty directory; NO_NODE then makes color_of fall back to
    // OTHER_COLOR.
    return tree[at].is_dir ? NO_NODE : at;
}

Color color_of(const Tree &tree, const Palette &palette, uint32_t file) {
    return file == NO_NODE ? OTHER_COLOR : palette.color_for(tree.name(file));
}

}  // namespace

namespace {

// Sorts by the key, least significant byte first, skipping the bytes all
// keys share: stable, so that what comes in name order stays so among
// equal keys. A million entries sort in a few milliseconds.
void radix_sort(std::vector<std::pair<uint64_t, uint32_t>> &items) {
    std::vector<std::pair<uint64_t, uint32_t>> moved(items.size());
    for (int shift = 0; shift < 64 && !items.empty(); shift += 8) {
        size_t count[256] = {};
        for (const auto &it : items) ++count[(it.first >> shift) & 255];
        // If the first key's byte value accounts for all the items, this pass would move nothing,
        // so it is skipped.
        if (count[(items[0].first >> shift) & 255] == items.size()) continue;
        size_t at = 0;
        // Turns the counts into the place where each byte value starts: counts 2, 0, 3 become 0,
        // 2, 2.
        for (size_t &c : count) {
            const size_t n = c;
            c = at;
            at += n;
        }
        // Walking forward keeps items with equal bytes in their order of arrival. The later passes
        // depend on it, or they would undo the order made by the lower bytes.
        for (const auto &it : items) moved[count[(it.first >> shift) & 255]++] = it;
        items.swap(moved);
    }
}

}  // namespace

// `files` is indexed by tree node and read only when sorting by files. The steps build on each
// other: name order, then a stable sort by key, then the reversal, then directories to the front.
std::vector<uint32_t> sorted_entries(const Tree &tree, const std::vector<uint32_t> &files,
                                     uint32_t dir, const ListOrder &order) {
    std::vector<uint32_t> entries;
    const Node &d = tree[dir];
    entries.reserve(d.child_count);
    for (uint32_t k = d.first_child; k < d.first_child + d.child_count; ++k) entries.push_back(k);
    // Name order first (a scan lists every directory so already), then
    // each key in its natural direction: largest, most, newest first.
    const auto by_name = [&](uint32_t a, uint32_t b) { return tree.name(a) < tree.name(b); };
    if (!std::is_sorted(entries.begin(), entries.end(), by_name))
        std::stable_sort(entries.begin(), entries.end(), by_name);
    if (order.by != SortBy::name) {
        std::vector<std::pair<uint64_t, uint32_t>> keyed(entries.size());
        for (size_t k = 0; k < entries.size(); ++k) {
            const uint32_t i = entries[k];
            uint64_t key = 0;
            switch (order.by) {
            case SortBy::size: key = order.other_measure ? tree.other_size(i) : tree[i].size; break;
            case SortBy::files: key = files[i]; break;
            case SortBy::mtime:  // unknown times, the least, last
                // Flipping the top bit makes signed times compare correctly as unsigned keys: the
                // least value becomes 0, -1 becomes 0x7FFF..., and 0 becomes 0x8000..., just above
                // it.
                key = uint64_t(tree.mtime(i)) ^ (uint64_t(1) << 63);
                break;
            case SortBy::name: break;
            }
            // The complement makes the ascending sort put the largest key first while ties stay in
            // name order: of sizes 5 and 9, ~9 is the smaller and leads. Sorting upwards and
            // reversing would turn the ties round as well.
            keyed[k] = {~key, i};
        }
        radix_sort(keyed);
        for (size_t k = 0; k < keyed.size(); ++k) entries[k] = keyed[k].second;
    }
    // Reversed, ties too: names Z to A among equal keys.
    if (order.reversed) std::reverse(entries.begin(), entries.end());
    // Done after the reversal, so that directories lead in either direction; being stable, it
    // keeps the order within both groups.
    if (order.dirs_first)
        std::stable_partition(entries.begin(), entries.end(),
                              [&](uint32_t i) { return tree[i].is_dir; });
    return entries;
}

// Null for an entry without a place of its own, such as one merged into the tile of the smallest.
// The pointer leads into `children`, so it must not be kept across the next draw_directory on this
// picture.
const tamrix_layout_rect *Picture::place_of(uint32_t node) const {
    for (const auto &c : children)
        if (c.first == node) return &c.second;
    return nullptr;
}

// Weighs the entries, builds a flat list of layout nodes, lays them out, renders the tiles into
// `out.pixels` and records where the direct entries of `dir` landed. `files` must have a count for
// each node reached, as it replaces the measure when that is zero.
void draw_directory(const Tree &tree, const Palette &palette, const std::vector<uint32_t> &files,
                    uint32_t dir, int32_t width, int32_t height, const PictureOptions &options,
                    Picture &out) {
    out.width = std::max(0, width);
    out.height = std::max(0, height);
    out.pixels.assign(size_t(out.width) * size_t(out.height) * 4, 0);
    out.children.clear();
    // The old places are cleared before this return, so a picture without pixels never offers
    // places from an earlier draw.
    if (out.pixels.empty() || dir >= tree.size()) return;
    const auto measure = [&](uint32_t i) {
        return options.other_measure ? tree.other_size(i) : tree[i].size;
    };
    // A directory whose measure is zero, such as one of empty files, is weighed by file counts
    // instead, so that it still shows something.
    const bool by_files = measure(dir) == 0;
    const std::function<double(uint32_t)> weight = [&](uint32_t i) {
        return by_files ? double(files[i]) : double(measure(i));
    };
    const double total = weight(dir);
    const double pixels = double(out.width) * double(out.height);
    // The pixels an entry would get by its share: in a 200 by 100 picture, weight 1 of 1000 gets
    // 20 pixels. A zero total gives 0, which avoids dividing by it.
    const auto area = [&](uint32_t i) { return total > 0 ? weight(i) / total * pixels : 0.0; };

    // Breadth first from `dir`; `source` is the tree node of each layout
    // node (NO_NODE for the tile of a directory's smallest entries).
    std::vector<tamrix_layout_node> nodes;
    std::vector<uint32_t> source;
    const auto build = [&] {
        nodes.clear();
        source.clear();
        tamrix_layout_node root{};
        root.parent = -1;
        root.is_group = tree[dir].is_dir;
        if (!root.is_group) set_color(root, palette.color_for(tree.name(dir)));
        nodes.push_back(root);
        source.push_back(dir);
        // `nodes` grows while this loop walks it, so nodes are reached by index: a reference into
        // it could dangle after a push_back. A parent thus comes before its children.
        for (size_t at = 0; at < nodes.size(); ++at) {
            if (!nodes[at].is_group) continue;
            const Node &n = tree[source[at]];
            double rest = 0, largest_rest = -1;
            uint32_t largest = NO_NODE;
            for (uint32_t k = n.first_child; k < n.first_child + n.child_count; ++k) {
                const double w = weight(k);
                if (area(k) < SMALLEST_ENTRY) {
                    rest += w;
                    if (w > largest_rest) largest_rest = w, largest = k;
                    continue;
                }
                tamrix_layout_node c{};
                c.parent = int32_t(at);
                c.weight = w;
                // A directory below SMALLEST_GROUP, or with no entries, becomes a leaf in the
                // colour of its heaviest file.
                c.is_group = tree[k].is_dir && area(k) >= SMALLEST_GROUP && tree[k].child_count > 0;
                if (!c.is_group)
                    set_color(c, color_of(tree, palette, heaviest_file(tree, k, weight)));
                nodes.push_back(c);
                source.push_back(k);
            }
            // A positive rest means `largest` was set, because largest_rest starts below any
            // weight. Entries that weigh nothing add no tile.
            if (rest > 0) {
                tamrix_layout_node c{};
                c.parent = int32_t(at);
                c.weight = rest;
                set_color(c, color_of(tree, palette, heaviest_file(tree, largest, weight)));
                nodes.push_back(c);
                source.push_back(NO_NODE);
            }
        }
        if (nodes.size() > size_t(INT32_MAX)) throw std::length_error("too many entries to draw");
    };

    tamrix_layout_options opt;
    tamrix_layout_options_init(&opt, out.width, out.height);
    // At a terminal's few thousand pixels the frames of nested directories
    // would take a large part of the picture: the cushions show the nesting.
    opt.frames = 0;
    std::vector<tamrix_tile> tiles;
    std::vector<tamrix_outline> outlines;
    std::vector<tamrix_layout_rect> rects;
    tamrix_layout_result r{};
    const auto lay_out = [&] {
        // Each leaf needs a tile and each group an outline, so these two counts give the exact
        // buffer sizes; `rects` has one place per node, in the order of `nodes`.
        size_t leaves = 0;
        for (const tamrix_layout_node &n : nodes) leaves += !n.is_group;
        tiles.resize(leaves);
        outlines.resize(nodes.size() - leaves);
        rects.resize(nodes.size());
        const int32_t status = tamrix_layout(
            nodes.data(), int32_t(nodes.size()), &opt, tiles.data(), nullptr, int32_t(tiles.size()),
            outlines.data(), nullptr, int32_t(outlines.size()), rects.data(), &r);
        if (status == TAMRIX_LAYOUT_ERROR_MEMORY) throw std::bad_alloc();
        if (status != TAMRIX_LAYOUT_OK) throw std::logic_error(tamrix_layout_status_string(status));
    };
    build();
    lay_out();
    tamrix_render_scene(tiles.data(), r.tile_count, outlines.data(), r.outline_count, out.width,
                        out.height, options.ambient, 0, out.pixels.data(), out.pixels.size());
    // Node 0 is `dir` itself. Only its direct children are recorded, and neither the merged tile
    // nor a rectangle that is empty in whole pixels.
    for (size_t k = 1; k < nodes.size(); ++k) {
        if (nodes[k].parent != 0 || source[k] == NO_NODE) continue;
        const tamrix_layout_rect &p = rects[k];
        if (p.x1 > p.x0 && p.y1 > p.y0) out.children.emplace_back(source[k], p);
    }
}

// Takes the nearest cube colour and a grey near the mean, and keeps the closer. For 128, 128, 128
// the cube offers 135 each, index 102 at squared distance 147; the ramp has 128 exactly, so the
// result is 244.
int nearest_256(Color c) {
    // The cube's six levels, and the grey ramp's 24 (8, 18, ..., 238).
    static const int LEVELS[6] = {0, 95, 135, 175, 215, 255};
    const auto level = [](int v) {
        int best = 0;
        for (int k = 1; k < 6; ++k)
            if (abs(LEVELS[k] - v) < abs(LEVELS[best] - v)) best = k;
        return best;
    };
    const int r = level(c.r), g = level(c.g), b = level(c.b);
    const auto distance = [&](int x, int y, int z) {
        return (x - c.r) * (x - c.r) + (y - c.g) * (y - c.g) + (z - c.b) * (z - c.b);
    };
    const int cube = 16 + 36 * r + 6 * g + b;
    const int cube_distance = distance(LEVELS[r], LEVELS[g], LEVELS[b]);
    const int mean = (c.r + c.g + c.b) / 3;
    // Rounds to the nearest grey: means 13 to 22 give step 1, which is 18. The clamp holds very
    // dark and very light colours to the ends of the ramp.
    const int step = std::min(23, std::max(0, (mean - 3) / 10));
    const int grey = 8 + 10 * step;
    // A tie goes to the cube.
    return distance(grey, grey, grey) < cube_distance ? 232 + step : cube;
}

// Each cell shows two pixels, the upper as foreground and the lower as background; an odd last
// pixel row is left out. `shown` is updated as the text is built, so the caller must write the
// whole result to the terminal or the two disagree.
std::string picture_cells(const Picture &picture, int top, int left, CellColors colors,
                          const tamrix_layout_rect *mark, std::vector<uint64_t> &shown) {
    const int rows = picture.height / 2, columns = picture.width;
    const size_t cells = size_t(rows) * size_t(columns);
    // Pixels have 24 bits, so no cell equals UINT64_MAX and each one is drawn after this.
    if (shown.size() != cells) shown.assign(cells, UINT64_MAX);
    const auto pixel = [&](int x, int y) -> uint32_t {
        // The mark is a white outline one pixel wide, applied on reading and not stored in the
        // picture. Moving it therefore changes only the cells where the old or new outline runs.
        if (mark && x >= mark->x0 && x < mark->x1 && y >= mark->y0 && y < mark->y1 &&
            (x == mark->x0 || x == mark->x1 - 1 || y == mark->y0 || y == mark->y1 - 1))
            return 0xFFFFFF;
        const uint8_t *p =
            picture.pixels.data() + (size_t(y) * size_t(picture.width) + size_t(x)) * 4;
        return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    };
    const auto sgr = [&](std::string &s, int ground, uint32_t rgb) {
        char buf[32];
        const Color c{uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb)};
        if (colors == CellColors::direct)
            snprintf(buf, sizeof buf, "\033[%d;2;%u;%u;%um", ground, c.r, c.g, c.b);
        else
            snprintf(buf, sizeof buf, "\033[%d;5;%dm", ground, nearest_256(c));
        s += buf;
    };
    std::string s;
    for (int row = 0; row < rows; ++row) {
        bool placed = false;  // the cursor is where the next cell goes
        uint64_t current = UINT64_MAX;
        for (int x = 0; x < columns; ++x) {
            const uint64_t cell = uint64_t(pixel(x, 2 * row)) << 32 | pixel(x, 2 * row + 1);
            uint64_t &was = shown[size_t(row) * size_t(columns) + size_t(x)];
            if (cell == was) {
                // Skipped cells do not move the cursor, so the next changed cell has to place it
                // again.
                placed = false;
                continue;
            }
            was = cell;
            if (!placed) {
                char buf[32];
                // Terminal positions count from 1, `top` and `left` from 0.
                snprintf(buf, sizeof buf, "\033[%d;%dH", top + row + 1, left + x + 1);
                s += buf;
                placed = true;
            }
            // Colours outlast cursor moves, so within a row only the half that differs from the
            // last cell written is sent.
            if (cell != current) {
                if (current == UINT64_MAX || (cell >> 32) != (current >> 32))
                    sgr(s, 38, uint32_t(cell >> 32));
                if (current == UINT64_MAX || uint32_t(cell) != uint32_t(current))
                    sgr(s, 48, uint32_t(cell));
                current = cell;
            }
            s += "\xe2\x96\x80";  // U+2580 UPPER HALF BLOCK
        }
    }
    // Resets the colours so that later text does not take them on; with nothing changed the result
    // stays empty.
    if (!s.empty()) s += "\033[0m";
    return s;
}

}  // namespace treemap
