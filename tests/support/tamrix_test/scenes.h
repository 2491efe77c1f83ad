// SPDX-License-Identifier: MIT
// Scene builders: cushions as hosts build them, a nested treemap with
// hostile records mixed in, the squarified layout, and random records
// tuned to hit the span rules' edges. Given the same seed they give the
// same records on every platform.
#ifndef TAMRIX_TEST_SCENES_H
#define TAMRIX_TEST_SCENES_H

#include <stdint.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <vector>

#include "tamrix_test/random.h"
#include "tamrix_test/records.h"

namespace tamrix_test {

// The usual cushion construction: every nesting level adds a parabolic
// ridge over the rectangle's extent in x and in y, of height h, highest in
// the middle of the box.
struct Cushion {
    double qx = 0, lx = 0, qy = 0, ly = 0;
    void add_ridge(double x0, double y0, double x1, double y1, double h) {
        qx -= 4.0 * h / (x1 - x0);
        lx += 4.0 * h * (x0 + x1) / (x1 - x0);
        qy -= 4.0 * h / (y1 - y0);
        ly += 4.0 * h * (y0 + y1) / (y1 - y0);
    }
};

inline tamrix_tile cushion_tile(double x0, double y0, double x1, double y1, const Cushion &c,
                                uint8_t r, uint8_t g, uint8_t b) {
    return tile(x0, y0, x1, y1, r, g, b, c.qx, c.lx, c.qy, c.ly);
}

namespace scene_detail {

inline void split(Scene &sc, Random &rng, Cushion c, double x0, double y0, double x1, double y1,
                  int depth, double h) {
    c.add_ridge(x0, y0, x1, y1, h);
    const double w = x1 - x0, hgt = y1 - y0;
    if (depth == 0 || w < 3.0 || hgt < 3.0) {
        const uint8_t r = rng.byte(), g = rng.byte(), b = rng.byte();
        sc.tiles.push_back(cushion_tile(x0, y0, x1, y1, c, r, g, b));
        return;
    }
    sc.outlines.push_back(outline(x0, y0, x1, y1, 3 - depth));
    const double cut = 0.25 + 0.5 * rng.unit();
    if (w >= hgt) {
        const double m = x0 + w * cut;
        split(sc, rng, c, x0, y0, m, y1, depth - 1, h * 0.75);
        split(sc, rng, c, m, y0, x1, y1, depth - 1, h * 0.75);
    } else {
        const double m = y0 + hgt * cut;
        split(sc, rng, c, x0, y0, x1, m, depth - 1, h * 0.75);
        split(sc, rng, c, x0, m, x1, y1, depth - 1, h * 0.75);
    }
}

}  // namespace scene_detail

// A nested layout like a host would produce (cushions accumulated level by
// level, outlines around every box) of up to 2^depth tiles on a width x
// height canvas, inset by a fractional margin, followed by records no sane
// host would send.
inline Scene nested_scene(uint64_t seed, int32_t width, int32_t height, int depth = 5) {
    Scene sc;
    sc.width = width;
    sc.height = height;
    Random rng(seed);
    sc.ambient = 0.1 + 0.3 * rng.unit();
    scene_detail::split(sc, rng, Cushion{}, 0.5, 0.25, width - 0.75, height - 0.5, depth, 0.5);

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    sc.tiles.push_back(tile(nan, height * 0.5, width * 0.25, nan, 200, 100, 50, 0, inf, 0, 0));
    sc.tiles.push_back(tile(-1e300, 2, 1e300, 4, 0, 255, 0, 1e200, 0, -1e-320, 0));
    sc.outlines.push_back(outline(-inf, nan, width * 0.5, inf, -7));
    return sc;
}

// An item to lay out: its size and what the caller knows it by.
struct Area {
    double size;
    int id;
};

// Squarified layout (Bruls, Huizing, van Wijk): items in decreasing size
// fill rows along the shorter side of what is left, each row taking items
// while that improves its worst aspect ratio. `place` gets each item's
// rectangle.
inline void squarify(
    std::vector<Area> items, double x0, double y0, double x1, double y1,
    const std::function<void(const Area &, double, double, double, double)> &place) {
    std::sort(items.begin(), items.end(),
              [](const Area &a, const Area &b) { return a.size > b.size; });
    double total = 0;
    for (const Area &i : items) total += i.size;
    size_t next = 0;
    while (next < items.size() && total > 0) {
        const double w = x1 - x0, h = y1 - y0;
        const double scale = w * h / total;  // area per unit of size left
        const double side = std::min(w, h);
        auto worst = [&](size_t from, size_t to, double sum) {
            const double thick = sum * scale / side;
            const double big = items[from].size * scale / thick,
                         small = items[to - 1].size * scale / thick;
            return std::max(std::max(thick / small, small / thick),
                            std::max(thick / big, big / thick));
        };
        size_t end = next + 1;
        double sum = items[next].size;
        while (end < items.size() &&
               worst(next, end + 1, sum + items[end].size) <= worst(next, end, sum))
            sum += items[end++].size;
        const double thick = sum * scale / side;
        double at = 0;
        for (size_t i = next; i < end; ++i) {
            const double len = items[i].size * scale / thick;
            if (w >= h)  // a column on the left
                place(items[i], x0, y0 + at, x0 + thick, y0 + at + len);
            else  // a row at the top
                place(items[i], x0 + at, y0, x0 + at + len, y0 + thick);
            at += len;
        }
        if (w >= h)
            x0 += thick;
        else
            y0 += thick;
        total -= sum;
        next = end;
    }
}

// ------------------------------------------------------------ random records

// A tile near a width x height canvas: edges mostly on or off whole pixels
// and half pixels, sometimes hostile; cushions mostly gentle, sometimes
// anything; the padding byte set.
inline tamrix_tile random_tile(Random &rng, int width, int height) {
    tamrix_tile t{};
    auto edge = [&](int limit) {
        const int r = rng.below(8);
        if (r == 0) return rng.hostile();
        if (r == 1) return double(rng.below(limit + 4) - 2) + 0.5;
        return double(rng.below(limit + 4) - 2) + (rng.below(2) ? 0.0 : rng.uniform(0, 1));
    };
    t.x0 = edge(width);
    t.y0 = edge(height);
    t.x1 = rng.below(6) ? t.x0 + rng.below(24) + 1 : edge(width);
    t.y1 = rng.below(6) ? t.y0 + rng.below(24) + 1 : edge(height);
    t.quad_x = rng.below(3) ? -rng.uniform(0, 0.05) : rng.any(-1, 1);
    t.lin_x = rng.below(3) ? rng.uniform(-2, 2) : rng.any(-1, 1);
    t.quad_y = rng.below(3) ? -rng.uniform(0, 0.05) : rng.any(-1, 1);
    t.lin_y = rng.below(3) ? rng.uniform(-2, 2) : rng.any(-1, 1);
    for (int k = 0; k < 3; ++k) t.color[k] = uint8_t(rng.below(256));
    t.pad0 = uint8_t(rng.next());
    return t;
}

// An outline near a width x height canvas, of level -2 to 3.
inline tamrix_outline random_outline(Random &rng, int width, int height) {
    tamrix_outline o{};
    auto edge = [&](int limit) {
        if (rng.below(10) == 0) return rng.hostile();
        return double(rng.below(limit + 6) - 3) + (rng.below(2) ? 0.0 : rng.uniform(0, 1));
    };
    o.x0 = edge(width);
    o.y0 = edge(height);
    o.x1 = rng.below(5) ? o.x0 + rng.below(width + 2) : edge(width);
    o.y1 = rng.below(5) ? o.y0 + rng.below(height + 2) : edge(height);
    o.level = rng.below(6) - 2;
    return o;
}

// A rectangle of pixels: x, y, width, height.
struct Region {
    int x, y, w, h;
};

// The whole canvas, or one time in `one_in` a random rectangle inside it.
inline Region random_region(Random &rng, int width, int height, int one_in) {
    if (rng.below(one_in) != 0) return {0, 0, width, height};
    const int x = rng.below(width), y = rng.below(height);
    return {x, y, 1 + rng.below(width - x), 1 + rng.below(height - y)};
}

// `tiles` random tiles over `outlines` random outlines on width x height
// (drawn in that order), at the default ambient.
inline Scene random_scene(Random &rng, int32_t width, int32_t height, int tiles, int outlines) {
    Scene s;
    s.width = width;
    s.height = height;
    for (int i = 0; i < tiles; ++i) s.tiles.push_back(random_tile(rng, width, height));
    for (int i = 0; i < outlines; ++i) s.outlines.push_back(random_outline(rng, width, height));
    return s;
}

}  // namespace tamrix_test

#endif
