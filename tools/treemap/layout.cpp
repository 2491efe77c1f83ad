// SPDX-License-Identifier: MIT
#include "layout.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace treemap {

namespace {

// Worst aspect ratio of a row of areas summing to `sum`, smallest `lo` and
// largest `hi`, laid along a side of length `side`.
double worst_ratio(double sum, double lo, double hi, double side) {
    const double side_sq = side * side, sum_sq = sum * sum;
    return std::max(side_sq * hi / sum_sq, sum_sq / (side_sq * lo));
}

}  // namespace

std::vector<Rect> squarify(const std::vector<uint64_t> &sizes, const Rect &area) {
    std::vector<Rect> out(sizes.size(), Rect{area.x0, area.y0, area.x0, area.y0});
    std::vector<size_t> order;
    double total = 0;
    for (size_t i = 0; i < sizes.size(); ++i) {
        if (sizes[i] == 0) continue;
        order.push_back(i);
        total += double(sizes[i]);
    }
    if (order.empty() || area.empty()) return out;

    const double scale = area.width() * area.height() / total;
    Rect free = area;
    size_t i = 0;
    while (i < order.size()) {
        const bool column = free.width() >= free.height();  // row along the short side
        const double side = column ? free.height() : free.width();
        // Grow the row while that does not make its worst tile less square.
        double sum = 0, lo = 0, hi = 0, worst = std::numeric_limits<double>::infinity();
        size_t j = i;
        while (j < order.size()) {
            const double a = double(sizes[order[j]]) * scale;
            const double s = sum + a, l = j == i ? a : std::min(lo, a), h = std::max(hi, a);
            const double w = worst_ratio(s, l, h, side);
            if (j > i && w > worst) break;
            sum = s, lo = l, hi = h, worst = w;
            ++j;
        }
        const bool last_row = j == order.size();
        // The last row takes whatever is left, so rounding never leaves a
        // sliver at the far side.
        if (column) {
            const double x1 = last_row ? free.x1 : free.x0 + sum / side;
            double y = free.y0;
            for (size_t k = i; k < j; ++k) {
                const double a = double(sizes[order[k]]) * scale;
                const double y1 = k + 1 == j ? free.y1 : y + a / (x1 - free.x0);
                out[order[k]] = Rect{free.x0, y, x1, y1};
                y = y1;
            }
            free.x0 = x1;
        } else {
            const double y1 = last_row ? free.y1 : free.y0 + sum / side;
            double x = free.x0;
            for (size_t k = i; k < j; ++k) {
                const double a = double(sizes[order[k]]) * scale;
                const double x1 = k + 1 == j ? free.x1 : x + a / (y1 - free.y0);
                out[order[k]] = Rect{x, free.y0, x1, y1};
                x = x1;
            }
            free.y0 = y1;
        }
        i = j;
    }
    return out;
}

void add_ridge(double lo, double hi, double h, double &quad, double &lin) {
    const double w = hi - lo;
    if (!(w > 0)) return;
    // h(x) = 4h (x - lo)(hi - x) / w, without its constant term.
    quad -= 4 * h / w;
    lin += 4 * h * (hi + lo) / w;
}

Cushion add_ridges(Cushion c, const Rect &r, double h) {
    add_ridge(r.x0, r.x1, h, c.quad_x, c.lin_x);
    add_ridge(r.y0, r.y1, h, c.quad_y, c.lin_y);
    return c;
}

namespace {

// The renderer shades pixel x at the coordinate x itself, so the pixels of
// columns x0 .. x1-1 are centred on those numbers and their squares reach
// from x0 - 0.5 to x1 - 0.5; a ridge over that interval is symmetric over
// the pixels it covers.
Rect sample_extent(const Rect &r) {
    return Rect{r.x0 - 0.5, r.y0 - 0.5, r.x1 - 0.5, r.y1 - 0.5};
}

}  // namespace

tamrix_tile make_tile(const Rect &r, const Cushion &c, double h, Color color) {
    const Cushion s = add_ridges(c, sample_extent(r), h);
    tamrix_tile t{};
    t.x0 = r.x0, t.y0 = r.y0, t.x1 = r.x1, t.y1 = r.y1;
    t.quad_x = s.quad_x, t.lin_x = s.lin_x, t.quad_y = s.quad_y, t.lin_y = s.lin_y;
    t.color[0] = color.b, t.color[1] = color.g, t.color[2] = color.r;
    return t;
}

// Directories start at 0, so their own size does not count, only what their files add.
std::vector<uint64_t> layout_weights(const Tree &tree, bool equal_weight) {
    std::vector<uint64_t> w(tree.size());
    for (uint32_t i = 0; i < tree.size(); ++i)
        w[i] = tree[i].is_dir ? 0 : equal_weight ? 1 : tree[i].size;
    // Going from the last node to the first adds each node to its parent once its own sum is
    // complete, which relies on children having higher indices than their parent. If directory 1
    // holds files 2 and 3 of 10 and 5 bytes, node 1 reaches 15 before it is added to the root. The
    // loop ends at node 1, as the root has no parent.
    for (uint32_t i = tree.size(); i-- > 1;) {
        uint64_t &p = w[tree[i].parent];
        p = add_saturating(p, w[i]);
    }
    return w;
}

namespace {

double snap(double v) {
    return std::floor(v + 0.5);
}

// One entry waiting to be placed.
struct Work {
    uint32_t node;
    Rect r;
    int32_t depth;
    int32_t parent;
    Cushion c;
    double h;
};

}  // namespace

Scene build_scene(const Tree &tree, const Palette &palette, const std::vector<uint64_t> &weight,
                  const LayoutOptions &opt) {
    Scene scene;
    if (tree.empty() || (weight[0] == 0 && !tree[0].is_dir)) return scene;
    // A stack rather than recursion: trees may be far deeper than the stack.
    std::vector<Work> todo;
    todo.push_back(Work{0, Rect{0, 0, double(opt.width), double(opt.height)}, 0, -1, Cushion{},
                        opt.ridge_height});
    std::vector<uint32_t> kids;
    std::vector<uint64_t> sizes;
    while (!todo.empty()) {
        Work w = todo.back();
        todo.pop_back();
        const Node &n = tree[w.node];
        scene.placed.push_back(
            Placed{w.node, int32_t(w.r.x0), int32_t(w.r.y0), int32_t(w.r.x1), int32_t(w.r.y1)});
        if (!n.is_dir) {
            scene.tiles.push_back(make_tile(w.r, w.c, w.h, palette.color_for(tree.name(w.node))));
            scene.tile_node.push_back(w.node);
            scene.tile_parent.push_back(w.parent);
            continue;
        }
        Rect inner = w.r;
        int32_t self = w.parent;
        if (opt.frames) {
            tamrix_outline o{};
            o.x0 = w.r.x0, o.y0 = w.r.y0, o.x1 = w.r.x1, o.y1 = w.r.y1, o.level = w.depth;
            self = int32_t(scene.outlines.size());
            scene.outlines.push_back(o);
            scene.outline_node.push_back(w.node);
            scene.outline_parent.push_back(w.parent);
            // The same thickness the renderer gives this level's frame.
            const double t = w.depth < 2 ? 2 : 1;
            inner = Rect{w.r.x0 + t, w.r.y0 + t, w.r.x1 - t, w.r.y1 - t};
            if (inner.empty()) continue;
        }
        const Cushion c = add_ridges(w.c, sample_extent(inner), w.h);

        kids.clear();
        for (uint32_t k = n.first_child; k < n.first_child + n.child_count; ++k)
            if (weight[k] > 0) kids.push_back(k);
        std::sort(kids.begin(), kids.end(), [&](uint32_t a, uint32_t b) {
            return weight[a] != weight[b] ? weight[a] > weight[b] : tree.name(a) < tree.name(b);
        });
        sizes.clear();
        for (uint32_t k : kids) sizes.push_back(weight[k]);
        const std::vector<Rect> rects = squarify(sizes, inner);
        // Pushed last to first, so that they are placed first to last.
        for (size_t i = kids.size(); i-- > 0;) {
            // Neighbours share the very same edge value, so they round alike.
            const Rect px{snap(rects[i].x0), snap(rects[i].y0), snap(rects[i].x1),
                          snap(rects[i].y1)};
            if (px.empty()) continue;
            todo.push_back(Work{kids[i], px, w.depth + 1, self, c, w.h * opt.ridge_falloff});
        }
    }
    return scene;
}

}  // namespace treemap
