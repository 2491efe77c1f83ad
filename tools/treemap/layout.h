// SPDX-License-Identifier: MIT
// Treemap layout for the tamrix-treemap tool: a squarified layout nested by
// directory, the cushion surface of every tile and a colour per extension,
// turned into the records the renderer draws.
#ifndef TAMRIX_TREEMAP_LAYOUT_H
#define TAMRIX_TREEMAP_LAYOUT_H

#include <stdint.h>

#include <array>
#include <string>
#include <vector>

#include "tamrix_renderer.h"

namespace treemap {

// One entry of the scanned tree. A directory's size is the sum of its
// children's sizes.
struct Node {
    std::string name;
    uint64_t size = 0;
    bool is_dir = false;
    std::vector<Node> children;
};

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

struct Color {
    uint8_t r, g, b;
};

struct LayoutOptions {
    int32_t width = 1920;
    int32_t height = 1080;
    // Frame directories; their children are laid out inside the frame.
    bool frames = true;
    // Ridge height of the outermost level and the factor it shrinks by at
    // each level below.
    double ridge_height = 0.4;
    double ridge_falloff = 0.9;
};

// What the renderer is given: tiles for files, outlines for directories
// (outer ones first). Alongside, for every record, the node it stands for and
// the index of the enclosing directory's outline (-1 at the top), so that
// callers can relate pixels back to the tree.
struct Scene {
    std::vector<tamrix_tile> tiles;
    std::vector<tamrix_outline> outlines;
    std::vector<const Node *> tile_node;
    std::vector<int32_t> tile_parent;
    std::vector<const Node *> outline_node;
    std::vector<int32_t> outline_parent;
};

// Palette of file colours by extension: the extensions holding the most
// bytes get distinct colours, the rest share a neutral one.
class Palette {
   public:
    explicit Palette(const Node &root);
    Color color_for(const std::string &file_name) const;

   private:
    std::vector<std::pair<std::string, Color>> table_;  // sorted by extension
};

// The lower-case extension of a file name ("" for none; a leading dot does
// not start an extension).
std::string extension_of(const std::string &file_name);

// Lays `root` out over the whole canvas. Tile edges are whole pixels, so
// neighbouring tiles meet without gaps or overlaps. Pixel bytes are written
// by the renderer as blue, green, red (the byte order of a little-endian
// 0xAARRGGBB pixel).
Scene build_scene(const Node &root, const LayoutOptions &options);

}  // namespace treemap

#endif
