// SPDX-License-Identifier: MIT
// The treemap layout: validation, the weights of groups, the squarified
// rows, whole-pixel edges and the cushion ridges of every level, written
// depth first into the caller's record arrays.
#include <float.h>
#include <math.h>
#include <stddef.h>
#include <stdlib.h>
#include <string.h>

#include "tamrix_layout.h"

namespace {

// Half-open rectangle in canvas pixels.
struct Rect {
    double x0, y0, x1, y1;
    bool empty() const { return !(x1 > x0) || !(y1 > y0); }
};

struct Cushion {
    double quad_x, lin_x, quad_y, lin_y;
};

// A parabolic ridge over [lo, hi] of one axis: slope +4h at lo, 0 in the
// middle, -4h at hi, whatever the width. A degenerate interval adds nothing.
void add_ridge(double lo, double hi, double h, double &quad, double &lin) {
    const double w = hi - lo;
    if (!(w > 0)) return;
    quad -= 4 * h / w;
    lin += 4 * h * (hi + lo) / w;
}

// The renderer shades pixel x at the coordinate x itself, so the squares of
// columns x0 .. x1-1 reach from x0 - 0.5 to x1 - 0.5: a ridge over that
// interval is symmetric over the pixels it covers.
Cushion add_ridges(Cushion c, const Rect &r, double h) {
    add_ridge(r.x0 - 0.5, r.x1 - 0.5, h, c.quad_x, c.lin_x);
    add_ridge(r.y0 - 0.5, r.y1 - 0.5, h, c.quad_y, c.lin_y);
    return c;
}

double snap(double v) {
    return floor(v + 0.5);
}

// std::max and std::min, NaN cases included, without the C++ library.
double max_of(double a, double b) {
    return a < b ? b : a;
}
double min_of(double a, double b) {
    return b < a ? b : a;
}

// Scales one axis of the ridges above a tile so that their slope, 2 q x + l,
// is at most `limit` either way over the tile's extent [lo, hi]: it is
// linear in x, so largest at an end. A slope too large for a double
// scales to 0.
void bound_slope(double lo, double hi, double limit, double &quad, double &lin) {
    const double steepest = max_of(fabs(2 * quad * lo + lin), fabs(2 * quad * hi + lin));
    if (!(steepest > limit)) return;
    const double f = limit / steepest;
    quad *= f;
    lin *= f;
}

Cushion bound_slopes(Cushion c, const Rect &r, double limit) {
    bound_slope(r.x0 - 0.5, r.x1 - 0.5, limit, c.quad_x, c.lin_x);
    bound_slope(r.y0 - 0.5, r.y1 - 0.5, limit, c.quad_y, c.lin_y);
    return c;
}

bool finite(double v) {
    return v >= -DBL_MAX && v <= DBL_MAX;
}

bool finite(const Cushion &c) {
    return finite(c.quad_x) && finite(c.lin_x) && finite(c.quad_y) && finite(c.lin_y);
}

// Worst aspect ratio of a row of areas summing to `sum`, smallest `lo` and
// largest `hi`, laid along a side of length `side`.
double worst_ratio(double sum, double lo, double hi, double side) {
    const double side_sq = side * side, sum_sq = sum * sum;
    return max_of(side_sq * hi / sum_sq, sum_sq / (side_sq * lo));
}

// A child waiting to be placed: its weight and node.
struct Child {
    double weight;
    int32_t node;
    int32_t pad;
};

// Stable sort, largest weight first: insertion sort of short runs, then
// merges through `tmp`, which holds n entries.
void sort_children(Child *a, Child *tmp, int32_t count) {
    const int64_t n = count, RUN = 16;
    for (int64_t lo = 0; lo < n; lo += RUN) {
        const int64_t hi = n - lo < RUN ? n : lo + RUN;
        for (int64_t i = lo + 1; i < hi; ++i) {
            const Child c = a[i];
            int64_t j = i;
            for (; j > lo && a[j - 1].weight < c.weight; --j) a[j] = a[j - 1];
            a[j] = c;
        }
    }
    for (int64_t width = RUN; width < n; width *= 2) {
        for (int64_t lo = 0; lo + width < n; lo += 2 * width) {
            const int64_t mid = lo + width, hi = n - mid < width ? n : mid + width;
            int64_t i = lo, j = mid, k = lo;
            while (i < mid && j < hi) tmp[k++] = a[j].weight > a[i].weight ? a[j++] : a[i++];
            while (i < mid) tmp[k++] = a[i++];
            while (j < hi) tmp[k++] = a[j++];
            memcpy(a + lo, tmp + lo, size_t(hi - lo) * sizeof(Child));
        }
    }
}

// An entry of the depth-first walk: a node with its whole-pixel rectangle,
// and the level (slot) it inherits its cushion from.
struct Entry {
    int32_t node;
    int32_t slot;
    int32_t x0, y0, x1, y1;
};

// What the children of one group inherit: the cushion with every ridge
// above them, the height of their own ridge and their depth. Slots follow
// the walk's depth, so an entry's slot is its depth.
struct Slot {
    Cushion c;
    double h;
    int32_t depth;
    int32_t pad;
};

// The scratch arrays, carved from two allocations.
struct Scratch {
    double *weight;  // node_count: leaves' weights, groups' sums
    int32_t *first;  // node_count + 1: where each group's children start in kids
    int32_t *kids;   // node_count: children of weight > 0, in array order
    Entry *stack;    // node_count
    Slot *slots;     // deepest level + 2
    Child *row;      // 2 x the most children of a group
};

// Bytes for `count` items of `size`, added to `total` 8-byte aligned; false
// on overflow of size_t (a 32-bit one on WebAssembly). `left` is what
// total may still grow by; the items and their rounding up must fit it.
bool add_bytes(size_t &total, size_t count, size_t size) {
    const size_t left = SIZE_MAX - total;
    if (left < 7 || count > (left - 7) / size) return false;
    total += (count * size + 7) & ~size_t(7);
    return true;
}

template <class T>
T *carve(char *&at, size_t count) {
    T *p = reinterpret_cast<T *>(at);
    at += (count * sizeof(T) + 7) & ~size_t(7);
    return p;
}

// Pushes a child's rectangle, rounded to whole pixels, when it has a pixel
// inside the group's area. Rounding never moves an edge past the area; the
// check keeps even degenerate weights (a row of subnormal areas) inside.
void push_child(Entry *stack, int32_t &top, int32_t node, int32_t slot, const Rect &r,
                const Rect &area) {
    const Rect px{snap(r.x0), snap(r.y0), snap(r.x1), snap(r.y1)};
    if (px.empty() ||
        !(px.x0 >= area.x0 && px.y0 >= area.y0 && px.x1 <= area.x1 && px.y1 <= area.y1))
        return;
    stack[top++] =
        Entry{node, slot, int32_t(px.x0), int32_t(px.y0), int32_t(px.x1), int32_t(px.y1)};
}

// Places `n` children (weights > 0 summing to `total`) over `area` by the
// squarified rows, and pushes them so that the first is on top.
void place_children(Child *row, int32_t n, double total, const Rect &area, int32_t slot,
                    Entry *stack, int32_t &top) {
    const int32_t pushed = top;
    const double room = (area.x1 - area.x0) * (area.y1 - area.y0);
    if (!(room / total <= DBL_MAX)) {
        // A group lighter than about 1e-289: the area per unit of weight
        // overflows. The same ratios, exactly, at 2^1000 times the weights.
        for (int32_t k = 0; k < n; ++k) row[k].weight *= 0x1p1000;
        total *= 0x1p1000;
    }
    const double scale = room / total;
    Rect free = area;
    int32_t i = 0;
    while (i < n) {
        const bool column = free.x1 - free.x0 >= free.y1 - free.y0;  // row along the short side
        const double side = column ? free.y1 - free.y0 : free.x1 - free.x0;
        // Grow the row while that does not make its worst tile less square.
        double sum = 0, lo = 0, hi = 0, worst = HUGE_VAL;
        int32_t j = i;
        while (j < n) {
            const double a = row[j].weight * scale;
            const double sm = sum + a, l = j == i ? a : min_of(lo, a), h = max_of(hi, a);
            const double w = worst_ratio(sm, l, h, side);
            if (j > i && w > worst) break;
            sum = sm, lo = l, hi = h, worst = w;
            ++j;
        }
        // The last row takes whatever is left, so rounding never leaves a
        // sliver at the far side; and nothing reaches past that side, where
        // on a vast rectangle the error of the rows before can carry a row
        // or its last children (they would be dropped, leaving a gap).
        const bool last_row = j == n;
        if (column) {
            const double x1 = last_row ? free.x1 : min_of(free.x0 + sum / side, free.x1);
            double y = free.y0;
            for (int32_t k = i; k < j; ++k) {
                const double a = row[k].weight * scale;
                const double y1 = k + 1 == j ? free.y1 : min_of(y + a / (x1 - free.x0), free.y1);
                push_child(stack, top, row[k].node, slot, Rect{free.x0, y, x1, y1}, area);
                y = y1;
            }
            free.x0 = x1;
        } else {
            const double y1 = last_row ? free.y1 : min_of(free.y0 + sum / side, free.y1);
            double x = free.x0;
            for (int32_t k = i; k < j; ++k) {
                const double a = row[k].weight * scale;
                const double x1 = k + 1 == j ? free.x1 : min_of(x + a / (y1 - free.y0), free.x1);
                push_child(stack, top, row[k].node, slot, Rect{x, free.y0, x1, y1}, area);
                x = x1;
            }
            free.y0 = y1;
        }
        i = j;
    }
    for (int32_t a = pushed, b = top - 1; a < b; ++a, --b) {
        const Entry e = stack[a];
        stack[a] = stack[b];
        stack[b] = e;
    }
}

// Checks the nodes in array order; returns the first fault and its node.
int32_t check_nodes(const tamrix_layout_node *nodes, int32_t n, int32_t &at) {
    for (int32_t i = 0; i < n; ++i) {
        const int32_t p = nodes[i].parent;
        if (i == 0 ? p != -1 : (p < 0 || p >= i || !nodes[p].is_group)) {
            at = i;
            return TAMRIX_LAYOUT_ERROR_PARENT;
        }
        const double w = nodes[i].weight;
        if (!(w >= 0 && w <= DBL_MAX)) {
            at = i;
            return TAMRIX_LAYOUT_ERROR_WEIGHT;
        }
    }
    return TAMRIX_LAYOUT_OK;
}

// The sizes of the options of earlier versions: they ended at
// min_leaf_size, then at header_height (and its padding).
const uint32_t EARLIER_OPTIONS_SIZES[] = {offsetof(tamrix_layout_options, header_height),
                                          offsetof(tamrix_layout_options, inherited_slope_limit)};

// The caller's options in this version's layout: the fields a shorter
// record of an earlier version lacks take their defaults.
int32_t read_options(const tamrix_layout_options *in, tamrix_layout_options &o) {
    const uint32_t size = in->size;
    if (size != sizeof(tamrix_layout_options) && size != EARLIER_OPTIONS_SIZES[0] &&
        size != EARLIER_OPTIONS_SIZES[1])
        return TAMRIX_LAYOUT_ERROR_OPTIONS_SIZE;
    tamrix_layout_options_init(&o, 0, 0);
    memcpy(&o, in, size);
    return TAMRIX_LAYOUT_OK;
}

int32_t check_options(const tamrix_layout_options *o, Rect &area) {
    if (o->header_height < 0) return TAMRIX_LAYOUT_ERROR_OPTION;
    if (!finite(o->ridge_height) || !finite(o->ridge_falloff)) return TAMRIX_LAYOUT_ERROR_OPTION;
    if (!(o->inherited_slope_limit >= 0 && o->inherited_slope_limit <= DBL_MAX))
        return TAMRIX_LAYOUT_ERROR_OPTION;
    if (o->order != TAMRIX_LAYOUT_LARGEST_FIRST && o->order != TAMRIX_LAYOUT_AS_GIVEN)
        return TAMRIX_LAYOUT_ERROR_OPTION;
    const double edges[] = {o->x0, o->y0, o->x1, o->y1};
    for (double v : edges) {
        // Rounded, each edge must fit the int32 rectangles of the output.
        const double r = snap(v);
        if (!(r >= -2147483648.0 && r <= 2147483647.0)) return TAMRIX_LAYOUT_ERROR_RECT;
    }
    if (o->x1 < o->x0 || o->y1 < o->y0) return TAMRIX_LAYOUT_ERROR_RECT;
    area = Rect{snap(o->x0), snap(o->y0), snap(o->x1), snap(o->y1)};
    return TAMRIX_LAYOUT_OK;
}

// The options read and checked, then the nodes: what both entry points
// refuse, in the order of the error codes.
int32_t check_input(const tamrix_layout_node *nodes, int32_t node_count,
                    const tamrix_layout_options *options, tamrix_layout_options &opt, Rect &area,
                    int32_t &error_node) {
    int32_t status = read_options(options, opt);
    if (status != TAMRIX_LAYOUT_OK) return status;
    status = check_options(&opt, area);
    if (status != TAMRIX_LAYOUT_OK) return status;
    return check_nodes(nodes, node_count, error_node);
}

// The weights laid out by: leaves' own (every one 1 when all are 0), each
// group's the sum of its children's, added from the last node to the first
// (children come after their parents, so a node is complete before it is
// added to its parent). Returns the first group whose sum overflows, or -1.
int32_t sum_weights(const tamrix_layout_node *nodes, int32_t n, double *weight) {
    bool all_zero = true;
    for (int32_t i = 0; i < n; ++i) {
        weight[i] = nodes[i].is_group ? 0 : nodes[i].weight;
        if (!nodes[i].is_group && nodes[i].weight > 0) all_zero = false;
    }
    if (all_zero)
        for (int32_t i = 0; i < n; ++i) weight[i] = nodes[i].is_group ? 0 : 1;
    for (int32_t i = n - 1; i > 0; --i) {
        const int32_t p = nodes[i].parent;
        weight[p] += weight[i];
        if (weight[p] > DBL_MAX) return p;
    }
    return -1;
}

// The frame the renderer draws for a group at `depth`, in pixels.
int32_t frame_of(const tamrix_layout_options &opt, int32_t depth) {
    return !opt.frames ? 0 : depth < 2 ? 2 : 1;
}

// The band a group whose inside is `w` x `h` pixels keeps for its name:
// header_height when it is TAMRIX_LAYOUT_LABEL_SPAN bands wide and high,
// else none. (In 64 bits: a side may be 2^32 - 1 pixels.)
int64_t band_of(const tamrix_layout_options &opt, int64_t w, int64_t h) {
    const int64_t band = opt.header_height, least = band * TAMRIX_LAYOUT_LABEL_SPAN;
    return band > 0 && w >= least && h >= least ? band : 0;
}

struct Output {
    tamrix_tile *tiles;
    int32_t *tile_nodes;
    int32_t tile_capacity;
    tamrix_outline *outlines;
    int32_t *outline_nodes;
    int32_t outline_capacity;
    tamrix_layout_rect *node_rects;
    int32_t tile_count;
    int32_t outline_count;
    // The probe's finding: the first tile whose coefficients are not finite.
    int32_t bad_node;
};

void emit_tile(Output &out, int32_t node, const Rect &r, const Cushion &c, const uint8_t color[3]) {
    if (out.tile_count < out.tile_capacity) {
        tamrix_tile t;
        memset(&t, 0, sizeof t);
        t.x0 = r.x0, t.y0 = r.y0, t.x1 = r.x1, t.y1 = r.y1;
        t.quad_x = c.quad_x, t.lin_x = c.lin_x, t.quad_y = c.quad_y, t.lin_y = c.lin_y;
        memcpy(t.color, color, 3);
        out.tiles[out.tile_count] = t;
        if (out.tile_nodes) out.tile_nodes[out.tile_count] = node;
    }
    ++out.tile_count;
}

void emit_outline(Output &out, int32_t node, const Rect &r, int32_t level) {
    if (out.outline_count < out.outline_capacity) {
        tamrix_outline o;
        memset(&o, 0, sizeof o);
        o.x0 = r.x0, o.y0 = r.y0, o.x1 = r.x1, o.y1 = r.y1, o.level = level;
        out.outlines[out.outline_count] = o;
        if (out.outline_nodes) out.outline_nodes[out.outline_count] = node;
    }
    ++out.outline_count;
}

// The walk: depth first, each group's outline before its children. A probe
// (its own instance, so that the layout pays nothing for it) writes
// nothing and stops at the first tile whose coefficients are not finite.
template <bool PROBE>
void lay_out(const tamrix_layout_node *nodes, const tamrix_layout_options &opt, const Rect &area,
             const Scratch &s, Output &out) {
    const int32_t min_size = opt.min_leaf_size > 1 ? opt.min_leaf_size : 1;
    const double limit = opt.inherited_slope_limit;
    s.slots[0] = Slot{Cushion{0, 0, 0, 0}, opt.ridge_height, 0, 0};
    int32_t top = 0;
    push_child(s.stack, top, 0, 0, area, area);
    while (top > 0) {
        const Entry e = s.stack[--top];
        const Slot &at = s.slots[e.slot];
        const Rect r{double(e.x0), double(e.y0), double(e.x1), double(e.y1)};
        const tamrix_layout_node &n = nodes[e.node];
        if (!n.is_group) {
            // In 64 bits: a rectangle may be 2^32 - 1 pixels wide.
            if (int64_t(e.x1) - e.x0 < min_size || int64_t(e.y1) - e.y0 < min_size) continue;
            const Cushion c = add_ridges(limit > 0 ? bound_slopes(at.c, r, limit) : at.c, r, at.h);
            if (PROBE) {
                if (!finite(c)) {
                    out.bad_node = e.node;
                    return;
                }
                continue;
            }
            if (out.node_rects) out.node_rects[e.node] = tamrix_layout_rect{e.x0, e.y0, e.x1, e.y1};
            emit_tile(out, e.node, r, c, n.color);
            continue;
        }
        if (out.node_rects) out.node_rects[e.node] = tamrix_layout_rect{e.x0, e.y0, e.x1, e.y1};
        Rect inner = r;
        if (opt.frames) {
            emit_outline(out, e.node, r, at.depth);
            // The same thickness the renderer gives this level's frame.
            const double t = frame_of(opt, at.depth);
            inner = Rect{r.x0 + t, r.y0 + t, r.x1 - t, r.y1 - t};
            if (inner.empty()) continue;
        }
        // The children share what the band leaves (exact: whole pixels).
        inner.y0 +=
            double(band_of(opt, int64_t(inner.x1 - inner.x0), int64_t(inner.y1 - inner.y0)));
        const int32_t from = s.first[e.node], to = s.first[e.node + 1];
        if (from == to) continue;
        Slot &kids = s.slots[e.slot + 1];
        kids = Slot{add_ridges(at.c, inner, at.h), at.h * opt.ridge_falloff, at.depth + 1, 0};
        const int32_t count = to - from;
        for (int32_t k = 0; k < count; ++k) {
            const int32_t node = s.kids[from + k];
            s.row[k] = Child{s.weight[node], node, 0};
        }
        if (opt.order == TAMRIX_LAYOUT_LARGEST_FIRST) sort_children(s.row, s.row + count, count);
        place_children(s.row, count, s.weight[e.node], inner, e.slot + 1, s.stack, top);
    }
}

// Whether every tile's coefficients are surely finite, whatever the shape
// of the tree: a ridge adds at most 4|h| to a quadratic coefficient and
// 4|h| (|lo + hi|) / w, w >= 1, |lo + hi| < 2^33, to a linear one, so with
// the heights of every level down to `deepest` summing to well below the
// largest double over 2^35, no sum or product on the way overflows (and
// the slope bound only shrinks them).
bool surely_finite(const tamrix_layout_options &opt, int32_t deepest) {
    double h = opt.ridge_height, sum = 0;
    for (int32_t depth = 0; depth <= deepest; ++depth, h *= opt.ridge_falloff) {
        sum += fabs(h);
        if (!(sum <= 0x1p-40 * DBL_MAX)) return false;
    }
    return true;
}

}  // namespace

extern "C" {

TAMRIX_LAYOUT_API void tamrix_layout_options_init(tamrix_layout_options *options, int32_t width,
                                                  int32_t height) {
    if (!options) return;
    memset(options, 0, sizeof *options);
    options->size = sizeof *options;
    options->frames = 1;
    options->x0 = 0;
    options->y0 = 0;
    options->x1 = width;
    options->y1 = height;
    options->ridge_height = TAMRIX_LAYOUT_DEFAULT_RIDGE_HEIGHT;
    options->ridge_falloff = TAMRIX_LAYOUT_DEFAULT_RIDGE_FALLOFF;
    options->order = TAMRIX_LAYOUT_LARGEST_FIRST;
    options->min_leaf_size = 1;
    options->header_height = 0;
    options->inherited_slope_limit = 0;
}

TAMRIX_LAYOUT_API int32_t tamrix_layout(const tamrix_layout_node *nodes, int32_t node_count,
                                        const tamrix_layout_options *options, tamrix_tile *tiles,
                                        int32_t *tile_nodes, int32_t tile_capacity,
                                        tamrix_outline *outlines, int32_t *outline_nodes,
                                        int32_t outline_capacity, tamrix_layout_rect *node_rects,
                                        tamrix_layout_result *result) {
    // Every error says 0 records and its node, where there is a result.
    if (result) *result = tamrix_layout_result{0, 0, -1};
    if (!options || !result) return TAMRIX_LAYOUT_ERROR_NULL;
    if ((!nodes && node_count > 0) || (!tiles && tile_capacity > 0) ||
        (!outlines && outline_capacity > 0))
        return TAMRIX_LAYOUT_ERROR_NULL;
    if (node_count < 0 || tile_capacity < 0 || outline_capacity < 0)
        return TAMRIX_LAYOUT_ERROR_COUNT;
    tamrix_layout_options opt;
    Rect area;
    int32_t status = check_input(nodes, node_count, options, opt, area, result->error_node);
    if (status != TAMRIX_LAYOUT_OK) return status;
    if (node_count == 0) return TAMRIX_LAYOUT_OK;

    // The scratch, in two parts: the weights and the children of every
    // group first, which tell how large the rest must be.
    const size_t n = size_t(node_count);
    size_t bytes = 0;
    if (!add_bytes(bytes, n, sizeof(double)) || !add_bytes(bytes, n + 1, sizeof(int32_t)) ||
        !add_bytes(bytes, n, sizeof(int32_t)))
        return TAMRIX_LAYOUT_ERROR_MEMORY;
    void *const tree_block = malloc(bytes);
    if (!tree_block) return TAMRIX_LAYOUT_ERROR_MEMORY;
    Scratch s;
    char *at = static_cast<char *>(tree_block);
    s.weight = carve<double>(at, n);
    s.first = carve<int32_t>(at, n + 1);
    s.kids = carve<int32_t>(at, n);

    // The depth of the tree bounds the slots (kids serves as the depths).
    int32_t deepest = 0;
    s.kids[0] = 0;
    for (int32_t i = 1; i < node_count; ++i) {
        s.kids[i] = s.kids[nodes[i].parent] + 1;
        if (s.kids[i] > deepest) deepest = s.kids[i];
    }
    const int32_t overflow = sum_weights(nodes, node_count, s.weight);
    if (overflow >= 0) {
        free(tree_block);
        result->error_node = overflow;
        return TAMRIX_LAYOUT_ERROR_OVERFLOW;
    }
    // Each group's children of weight > 0, in array order: counted at
    // first[p + 1], summed into offsets, then filled.
    memset(s.first, 0, (n + 1) * sizeof(int32_t));
    for (int32_t i = 1; i < node_count; ++i)
        if (s.weight[i] > 0) ++s.first[nodes[i].parent + 1];
    int32_t most = 0;
    for (int32_t i = 0; i < node_count; ++i) {
        if (s.first[i + 1] > most) most = s.first[i + 1];
        s.first[i + 1] += s.first[i];
    }
    const int32_t total_kids = s.first[n];
    for (int32_t i = node_count - 1; i > 0; --i)
        if (s.weight[i] > 0) s.kids[--s.first[nodes[i].parent + 1]] = i;
    // Filled from the end, first[p + 1] now holds p's start.
    memmove(s.first, s.first + 1, n * sizeof(int32_t));
    s.first[n] = total_kids;

    bytes = 0;
    if (!add_bytes(bytes, n, sizeof(Entry)) ||
        !add_bytes(bytes, size_t(deepest) + 2, sizeof(Slot)) ||
        !add_bytes(bytes, 2 * size_t(most), sizeof(Child))) {
        free(tree_block);
        return TAMRIX_LAYOUT_ERROR_MEMORY;
    }
    void *const walk_block = malloc(bytes);
    if (!walk_block) {
        free(tree_block);
        return TAMRIX_LAYOUT_ERROR_MEMORY;
    }
    at = static_cast<char *>(walk_block);
    s.stack = carve<Entry>(at, n);
    s.slots = carve<Slot>(at, size_t(deepest) + 2);
    s.row = carve<Child>(at, 2 * size_t(most));

    // Ridges high enough to overflow on some tree: a walk that writes
    // nothing finds the first tile they would overflow, before any record
    // is written.
    if (!surely_finite(opt, deepest)) {
        Output probe{nullptr, nullptr, 0, nullptr, nullptr, 0, nullptr, 0, 0, -1};
        lay_out<true>(nodes, opt, area, s, probe);
        if (probe.bad_node >= 0) {
            free(walk_block);
            free(tree_block);
            result->error_node = probe.bad_node;
            return TAMRIX_LAYOUT_ERROR_CUSHION;
        }
    }
    Output out{
        tiles, tile_nodes, tile_capacity, outlines, outline_nodes, outline_capacity, node_rects, 0,
        0,     -1};
    if (node_rects) memset(node_rects, 0, n * sizeof(tamrix_layout_rect));
    lay_out<false>(nodes, opt, area, s, out);
    free(walk_block);
    free(tree_block);
    result->tile_count = out.tile_count;
    result->outline_count = out.outline_count;
    return out.tile_count > tile_capacity || out.outline_count > outline_capacity
               ? TAMRIX_LAYOUT_TRUNCATED
               : TAMRIX_LAYOUT_OK;
}

TAMRIX_LAYOUT_API int32_t tamrix_layout_label_boxes(const tamrix_layout_node *nodes,
                                                    int32_t node_count,
                                                    const tamrix_layout_options *options,
                                                    const tamrix_layout_rect *node_rects,
                                                    tamrix_layout_rect *label_boxes) {
    if (!options || (node_count > 0 && (!nodes || !node_rects || !label_boxes)))
        return TAMRIX_LAYOUT_ERROR_NULL;
    if (node_count < 0) return TAMRIX_LAYOUT_ERROR_COUNT;
    tamrix_layout_options opt;
    Rect area;
    int32_t at = -1;
    const int32_t status = check_input(nodes, node_count, options, opt, area, at);
    if (status != TAMRIX_LAYOUT_OK) return status;

    const int64_t line = opt.header_height;
    for (int32_t i = 0; i < node_count; ++i) {
        const tamrix_layout_rect &r = node_rects[i];
        tamrix_layout_rect box{0, 0, 0, 0};
        // In 64 bits: the rectangles are the caller's, whatever they hold.
        const int64_t x0 = r.x0, y0 = r.y0, x1 = r.x1, y1 = r.y1;
        if (line > 0 && nodes[i].is_group) {
            // Depths 0 and 1 have the thicker frame: the root and its children.
            const int64_t t = frame_of(opt, i == 0 || nodes[i].parent == 0 ? 0 : 2);
            const int64_t band = band_of(opt, x1 - x0 - 2 * t, y1 - y0 - 2 * t);
            if (band > 0)
                box = tamrix_layout_rect{int32_t(x0 + t), int32_t(y0 + t), int32_t(x1 - t),
                                         int32_t(y0 + t + band)};
        } else if (line > 0 && y1 - y0 >= line && x1 - x0 >= line * TAMRIX_LAYOUT_LABEL_SPAN) {
            box = r;
        }
        label_boxes[i] = box;
    }
    return TAMRIX_LAYOUT_OK;
}

TAMRIX_LAYOUT_API const char *tamrix_layout_status_string(int32_t status) {
    switch (status) {
    case TAMRIX_LAYOUT_OK: return "laid out";
    case TAMRIX_LAYOUT_TRUNCATED:
        return "laid out, but an output array is too small for every record";
    case TAMRIX_LAYOUT_ERROR_NULL:
        return "a null pointer where an array, the options or the result is needed";
    case TAMRIX_LAYOUT_ERROR_COUNT: return "a negative node count or capacity";
    case TAMRIX_LAYOUT_ERROR_OPTIONS_SIZE: return "the options' size is not one this library knows";
    case TAMRIX_LAYOUT_ERROR_OPTION:
        return "the ridge height, falloff or slope limit is not finite, the order is unknown, or "
               "the header height or slope limit is negative";
    case TAMRIX_LAYOUT_ERROR_RECT: return "the rectangle is not finite, out of range or inverted";
    case TAMRIX_LAYOUT_ERROR_PARENT:
        return "a node's parent is not an earlier group (only node 0 has none)";
    case TAMRIX_LAYOUT_ERROR_WEIGHT: return "a node's weight is NaN, infinite or negative";
    case TAMRIX_LAYOUT_ERROR_MEMORY: return "out of memory";
    case TAMRIX_LAYOUT_ERROR_OVERFLOW: return "a group's weights add up past the largest double";
    case TAMRIX_LAYOUT_ERROR_CUSHION:
        return "a tile's cushion would be infinite: the ridges are too high for the tree";
    default: return "unknown status";
    }
}

}  // extern "C"
