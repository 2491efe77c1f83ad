// SPDX-License-Identifier: MIT
// A plain layout written from the algorithm's description (docs/layout.md):
// recursion instead of the library's stack, vectors of children instead of
// its offsets, the standard library's stable sort, each group's rectangles
// computed before any is placed. The reference test and the layout's fuzz
// target hold the library to it, record for record.
#ifndef TAMRIX_LAYOUT_TEST_REFERENCE_H
#define TAMRIX_LAYOUT_TEST_REFERENCE_H

#include <math.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "layout_records.h"

namespace layout_test {

struct Box {
    double x0, y0, x1, y1;
    double width() const { return x1 - x0; }
    double height() const { return y1 - y0; }
    bool empty() const { return !(x1 > x0) || !(y1 > y0); }
};

struct Surface {
    double quad_x = 0, lin_x = 0, quad_y = 0, lin_y = 0;
};

inline double round_half_up(double v) {
    return floor(v + 0.5);
}

// h(x) = 4h (x - lo)(hi - x) / (hi - lo) over the pixel squares' extent,
// half a pixel before the first pixel centre and after the last.
inline Surface with_ridges(Surface s, const Box &b, double h) {
    auto axis = [h](double lo, double hi, double &quad, double &lin) {
        const double w = hi - lo;
        if (!(w > 0)) return;
        quad -= 4 * h / w;
        lin += 4 * h * (hi + lo) / w;
    };
    axis(b.x0 - 0.5, b.x1 - 0.5, s.quad_x, s.lin_x);
    axis(b.y0 - 0.5, b.y1 - 0.5, s.quad_y, s.lin_y);
    return s;
}

// Bruls, Huizing and van Wijk's worst aspect ratio of a row of areas along a
// side: max(side^2 * largest / sum^2, sum^2 / (side^2 * smallest)).
inline double worst(const std::vector<double> &row, double side) {
    double sum = 0, lo = row[0], hi = row[0];
    for (double a : row) {
        sum += a;
        lo = std::min(lo, a);
        hi = std::max(hi, a);
    }
    return std::max(side * side * hi / (sum * sum), sum * sum / (side * side * lo));
}

// The squarified rectangles of `areas` (in order) over `free`.
inline std::vector<Box> squarify(const std::vector<double> &areas, Box free) {
    std::vector<Box> out;
    size_t next = 0;
    while (next < areas.size()) {
        const bool columns = free.width() >= free.height();
        const double side = columns ? free.height() : free.width();
        std::vector<double> row{areas[next]};
        size_t end = next + 1;
        for (; end < areas.size(); ++end) {
            std::vector<double> longer = row;
            longer.push_back(areas[end]);
            if (worst(longer, side) > worst(row, side)) break;
            row = longer;
        }
        double sum = 0;
        for (double a : row) sum += a;
        const bool last = end == areas.size();
        if (columns) {
            const double x1 = last ? free.x1 : std::min(free.x0 + sum / side, free.x1);
            double y = free.y0;
            for (size_t k = 0; k < row.size(); ++k) {
                const double y1 =
                    k + 1 == row.size() ? free.y1 : std::min(y + row[k] / (x1 - free.x0), free.y1);
                out.push_back(Box{free.x0, y, x1, y1});
                y = y1;
            }
            free.x0 = x1;
        } else {
            const double y1 = last ? free.y1 : std::min(free.y0 + sum / side, free.y1);
            double x = free.x0;
            for (size_t k = 0; k < row.size(); ++k) {
                const double x1 =
                    k + 1 == row.size() ? free.x1 : std::min(x + row[k] / (y1 - free.y0), free.x1);
                out.push_back(Box{x, free.y0, x1, y1});
                x = x1;
            }
            free.y0 = y1;
        }
        next = end;
    }
    return out;
}

class Reference {
   public:
    Reference(const Tree &tree, const tamrix_layout_options &opt)
        : tree_(tree), opt_(opt), weight_(effective_weights(tree)), kids_(tree.size()) {
        for (size_t i = 1; i < tree.size(); ++i)
            if (weight_[i] > 0) kids_[size_t(tree[i].parent)].push_back(int32_t(i));
        out_.rects.assign(tree.size(), tamrix_layout_rect{0, 0, 0, 0});
        const Box area{round_half_up(opt.x0), round_half_up(opt.y0), round_half_up(opt.x1),
                       round_half_up(opt.y1)};
        if (!tree.empty() && !area.empty()) place(0, area, 0, Surface{}, opt.ridge_height);
    }
    const Layout &layout() const { return out_; }

   private:
    void place(int32_t node, const Box &box, int32_t depth, const Surface &above, double h) {
        const tamrix_layout_node &n = tree_[size_t(node)];
        const tamrix_layout_rect rect{int32_t(box.x0), int32_t(box.y0), int32_t(box.x1),
                                      int32_t(box.y1)};
        if (!n.is_group) {
            const int32_t least = std::max(opt_.min_leaf_size, 1);
            if (box.width() < least || box.height() < least) return;
            out_.rects[size_t(node)] = rect;
            const Surface s = with_ridges(bounded(above, box), box, h);
            out_.tiles.push_back(tamrix_test::tile(box.x0, box.y0, box.x1, box.y1, n.color[0],
                                                   n.color[1], n.color[2], s.quad_x, s.lin_x,
                                                   s.quad_y, s.lin_y));
            out_.tile_nodes.push_back(node);
            return;
        }
        out_.rects[size_t(node)] = rect;
        Box inner = box;
        if (opt_.frames) {
            out_.outlines.push_back(tamrix_test::outline(box.x0, box.y0, box.x1, box.y1, depth));
            out_.outline_nodes.push_back(node);
            const double t = depth < 2 ? 2 : 1;
            inner = Box{box.x0 + t, box.y0 + t, box.x1 - t, box.y1 - t};
            if (inner.empty()) return;
        }
        // The name's band: a group four bands wide and high or more keeps
        // the top one; its children share the rest.
        const double band = opt_.header_height;
        if (band > 0 && inner.width() >= 4 * band && inner.height() >= 4 * band) inner.y0 += band;
        std::vector<int32_t> kids = kids_[size_t(node)];
        if (kids.empty()) return;
        if (opt_.order == TAMRIX_LAYOUT_LARGEST_FIRST)
            std::stable_sort(kids.begin(), kids.end(), [&](int32_t a, int32_t b) {
                return weight_[size_t(a)] > weight_[size_t(b)];
            });
        // A group too light for the area per unit of weight to be finite is
        // weighed, with its children, at 2^1000 times their weights.
        const double room = inner.width() * inner.height();
        const double boost = std::isinf(room / weight_[size_t(node)]) ? ldexp(1, 1000) : 1;
        const double scale = room / (weight_[size_t(node)] * boost);
        std::vector<double> areas;
        for (int32_t k : kids) areas.push_back(weight_[size_t(k)] * boost * scale);
        const std::vector<Box> boxes = squarify(areas, inner);
        const Surface inside = with_ridges(above, inner, h);
        for (size_t k = 0; k < kids.size(); ++k) {
            const Box b{round_half_up(boxes[k].x0), round_half_up(boxes[k].y0),
                        round_half_up(boxes[k].x1), round_half_up(boxes[k].y1)};
            if (b.empty() || b.x0 < inner.x0 || b.y0 < inner.y0 || b.x1 > inner.x1 ||
                b.y1 > inner.y1)
                continue;
            place(kids[k], b, depth + 1, inside, h * opt_.ridge_falloff);
        }
    }

    // The inherited ridges scaled, per axis, so that their slope 2qx + l
    // is within inherited_slope_limit at both ends of the tile's extent.
    Surface bounded(Surface s, const Box &b) const {
        const double limit = opt_.inherited_slope_limit;
        if (!(limit > 0)) return s;
        auto axis = [limit](double lo, double hi, double &quad, double &lin) {
            const double steepest =
                std::max(std::fabs(2 * quad * lo + lin), std::fabs(2 * quad * hi + lin));
            if (!(steepest > limit)) return;
            quad *= limit / steepest;
            lin *= limit / steepest;
        };
        axis(b.x0 - 0.5, b.x1 - 0.5, s.quad_x, s.lin_x);
        axis(b.y0 - 0.5, b.y1 - 0.5, s.quad_y, s.lin_y);
        return s;
    }

    const Tree &tree_;
    const tamrix_layout_options &opt_;
    std::vector<double> weight_;
    std::vector<std::vector<int32_t>> kids_;
    Layout out_;
};

}  // namespace layout_test

#endif
