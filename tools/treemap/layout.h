// SPDX-License-Identifier: MIT
// Treemap layout for the tamrix-treemap tool: a squarified layout nested by
// directory, the cushion surface of every tile and a colour per extension,
// turned into the records the renderer draws.
#ifndef TAMRIX_TREEMAP_LAYOUT_H
#define TAMRIX_TREEMAP_LAYOUT_H

#include <stdint.h>

#include <vector>

#include "palette.h"
#include "tamrix_renderer.h"
#include "tree.h"

namespace treemap {

// Half-open rectangle [x0, x1) x [y0, y1) in canvas pixels.
struct Rect {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    double width() const { return x1 - x0; }
    double height() const { return y1 - y0; }
    bool empty() const { return !(x1 > x0) || !(y1 > y0); }
};

// Squarified layout: one rectangle per entry of `sizes`, in input order, that
// together tile `area` exactly. Each rectangle's area is proportional to its
// size; zero sizes get an empty rectangle. Entries are placed in the given
// order, so sorting them largest first gives the squarest tiles.
std::vector<Rect> squarify(const std::vector<uint64_t> &sizes, const Rect &area);

// The four coefficients of a cushion height function
// h(x, y) = quad_x x^2 + lin_x x + quad_y y^2 + lin_y y.
struct Cushion {
    double quad_x = 0, lin_x = 0, quad_y = 0, lin_y = 0;
};

// Adds a parabolic ridge of height parameter h over [lo, hi] to one axis of a
// cushion: zero slope at the middle, slope +4h at lo and -4h at hi whatever
// the width. A degenerate interval adds nothing.
void add_ridge(double lo, double hi, double h, double &quad, double &lin);

// Adds ridges over both axes of `r`.
Cushion add_ridges(Cushion c, const Rect &r, double h);

// The tile that covers the whole pixels of `r`, shaded as `c` with a ridge
// of height `h` of its own over the pixels it covers, in `color` (stored
// blue, green, red).
tamrix_tile make_tile(const Rect &r, const Cushion &c, double h, Color color);

struct LayoutOptions {
    int32_t width = 1920;
    int32_t height = 1080;
    // Frame directories; their children are laid out inside the frame.
    bool frames = true;
    // Give every file the same weight instead of its size: for trees whose
    // files all hold nothing.
    bool equal_weight = false;
    // Ridge height of the outermost level and the factor it shrinks by at
    // each level below.
    double ridge_height = 0.4;
    double ridge_falloff = 0.9;
};

// An entry drawn at least one pixel in size, with its whole-pixel rectangle
// [x0, x1) x [y0, y1) (a directory's includes its frame).
struct Placed {
    uint32_t node;
    int32_t x0, y0, x1, y1;
};

// What the renderer is given: tiles for files, outlines for directories
// (outer ones first). Alongside, for every record, the node it stands for and
// the index of the enclosing directory's outline (-1 at the top), so that
// callers can relate pixels back to the tree; and every entry drawn, parents
// before their children.
struct Scene {
    std::vector<tamrix_tile> tiles;
    std::vector<tamrix_outline> outlines;
    std::vector<uint32_t> tile_node;
    std::vector<int32_t> tile_parent;
    std::vector<uint32_t> outline_node;
    std::vector<int32_t> outline_parent;
    std::vector<Placed> placed;
};

// The weight each node is laid out by: its size, or with `equal_weight` one
// for every file (directories: the sum of their children's).
std::vector<uint64_t> layout_weights(const Tree &tree, bool equal_weight);

// Lays `tree` out over the canvas. Tile edges are whole pixels, so
// neighbouring tiles meet without gaps or overlaps. Pixel bytes are written
// by the renderer as blue, green, red (the byte order of a little-endian
// 0xAARRGGBB pixel).
Scene build_scene(const Tree &tree, const Palette &palette, const std::vector<uint64_t> &weight,
                  const LayoutOptions &options);

}  // namespace treemap

#endif
