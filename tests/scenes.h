// SPDX-License-Identifier: MIT
// Deterministic test scenes: a nested layout like a host would produce
// (cushions accumulated level by level, outlines around every box) with a
// few hostile records mixed in. Only +, -, * and / on doubles, so the same
// seed gives bit-identical records on every platform.
#ifndef TAMRIX_TESTS_SCENES_H
#define TAMRIX_TESTS_SCENES_H

#include <stdint.h>

#include <limits>
#include <vector>

#include "tamrix_renderer.h"

struct Scene {
    std::vector<tamrix_tile> tiles;
    std::vector<tamrix_outline> outlines;
    int32_t width = 0;
    int32_t height = 0;
    double ambient = 0.2;
};

class SceneRng {
   public:
    explicit SceneRng(uint64_t seed) : state_(seed) {}
    uint64_t next() {  // splitmix64
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in [0, 1) from the top 53 bits.
    double unit() { return double(next() >> 11) / 9007199254740992.0; }
    uint8_t byte() { return uint8_t(next() >> 56); }

   private:
    uint64_t state_;
};

namespace scene_detail {

struct Surface {
    double qx, lx, qy, ly;
};

// Adds a ridge over [x0, x1) x [y0, y1) to the parent's surface: a parabola
// in each direction, highest in the middle of the box.
inline Surface add_ridge(Surface s, double x0, double y0, double x1, double y1, double h) {
    s.qx -= 4.0 * h / (x1 - x0);
    s.lx += 4.0 * h * (x0 + x1) / (x1 - x0);
    s.qy -= 4.0 * h / (y1 - y0);
    s.ly += 4.0 * h * (y0 + y1) / (y1 - y0);
    return s;
}

inline void split(Scene &sc, SceneRng &rng, Surface s, double x0, double y0, double x1, double y1,
                  int depth, double h) {
    s = add_ridge(s, x0, y0, x1, y1, h);
    const double w = x1 - x0, hgt = y1 - y0;
    const bool leaf = depth == 0 || w < 3.0 || hgt < 3.0;
    if (!leaf) {
        tamrix_outline o{};
        o.x0 = x0;
        o.y0 = y0;
        o.x1 = x1;
        o.y1 = y1;
        o.level = 3 - depth;
        sc.outlines.push_back(o);
    }
    if (leaf) {
        tamrix_tile t{};
        t.x0 = x0;
        t.y0 = y0;
        t.x1 = x1;
        t.y1 = y1;
        t.quad_x = s.qx;
        t.lin_x = s.lx;
        t.quad_y = s.qy;
        t.lin_y = s.ly;
        t.color[0] = rng.byte();
        t.color[1] = rng.byte();
        t.color[2] = rng.byte();
        sc.tiles.push_back(t);
        return;
    }
    const double cut = 0.25 + 0.5 * rng.unit();
    if (w >= hgt) {
        const double m = x0 + w * cut;
        split(sc, rng, s, x0, y0, m, y1, depth - 1, h * 0.75);
        split(sc, rng, s, m, y0, x1, y1, depth - 1, h * 0.75);
    } else {
        const double m = y0 + hgt * cut;
        split(sc, rng, s, x0, y0, x1, m, depth - 1, h * 0.75);
        split(sc, rng, s, x0, m, x1, y1, depth - 1, h * 0.75);
    }
}

}  // namespace scene_detail

// A nested scene of up to 2^depth tiles on a width x height canvas, inset
// by a fractional margin, followed by records no sane host would send.
inline Scene nested_scene(uint64_t seed, int32_t width, int32_t height, int depth = 5) {
    Scene sc;
    sc.width = width;
    sc.height = height;
    SceneRng rng(seed);
    sc.ambient = 0.1 + 0.3 * rng.unit();
    scene_detail::split(sc, rng, scene_detail::Surface{0, 0, 0, 0}, 0.5, 0.25, width - 0.75,
                        height - 0.5, depth, 0.5);

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    tamrix_tile t{};
    t.x0 = nan;
    t.y0 = height * 0.5;
    t.x1 = width * 0.25;
    t.y1 = nan;
    t.lin_x = inf;
    t.color[0] = 200;
    t.color[1] = 100;
    t.color[2] = 50;
    sc.tiles.push_back(t);
    t = tamrix_tile{};
    t.x0 = -1e300;
    t.y0 = 2;
    t.x1 = 1e300;
    t.y1 = 4;
    t.quad_x = 1e200;
    t.quad_y = -1e-320;
    t.color[1] = 255;
    sc.tiles.push_back(t);
    tamrix_outline o{};
    o.x0 = -inf;
    o.y0 = nan;
    o.x1 = width * 0.5;
    o.y1 = inf;
    o.level = -7;
    sc.outlines.push_back(o);
    return sc;
}

// FNV-1a, 64 bits, continued from `h`.
inline uint64_t fnv1a(const uint8_t *p, size_t n, uint64_t h = 0xCBF29CE484222325ull) {
    for (size_t i = 0; i < n; ++i) {
        h ^= p[i];
        h *= 0x100000001B3ull;
    }
    return h;
}

#endif
