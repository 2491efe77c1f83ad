// SPDX-License-Identifier: MIT
// The tamrix-treemap tool's side of the layout: its tree and palette turned
// into the nodes of the tamrix_layout library, whose squarified, nested
// layout gives the records the renderer draws.
#ifndef TAMRIX_TREEMAP_SCENE_H
#define TAMRIX_TREEMAP_SCENE_H

#include <stdint.h>

#include <functional>
#include <vector>

#include "palette.h"
#include "tamrix_layout.h"
#include "tree.h"

namespace treemap {

// Half-open rectangle [x0, x1) x [y0, y1) in canvas pixels.
struct Rect {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    double width() const { return x1 - x0; }
    double height() const { return y1 - y0; }
    bool empty() const { return !(x1 > x0) || !(y1 > y0); }
};

// A lone cushion over the whole pixels of `r`: the tile the layout library
// gives a tree of one leaf, with a ridge of height `h` in each direction,
// in `color` (stored blue, green, red).
tamrix_tile make_tile(const Rect &r, double h, Color color);

struct LayoutOptions {
    int32_t width = 1920;
    int32_t height = 1080;
    // The directory drawn over the canvas: the whole tree's root, or one
    // directory of it (--zoom).
    uint32_t root = 0;
    // Frame directories; their children are laid out inside the frame.
    bool frames = true;
    // Ridge height of the outermost level and the factor it shrinks by at
    // each level below: the layout library's defaults. Every level's slopes
    // add up, so a directory nested a few levels down faces away from the
    // light on its lower right; these keep such corners lit on real trees
    // (docs/treemap.md).
    double ridge_height = TAMRIX_LAYOUT_DEFAULT_RIDGE_HEIGHT;
    double ridge_falloff = TAMRIX_LAYOUT_DEFAULT_RIDGE_FALLOFF;
    // The most slope the levels above a file may add to its cushion, so
    // that no file deep in the lower right of a large directory faces away
    // from the light (docs/treemap.md has the figures that chose it).
    double inherited_slope_limit = 0.35;
    // A file's colour by its node, instead of its kind's (--colour).
    std::function<Color(uint32_t node)> tile_color;
    // The band kept at the top of each directory large enough, for its
    // name, in pixels; 0 keeps none.
    int32_t header_height = 0;
};

// Where an entry's name may go, in whole pixels [x0, x1) x [y0, y1): a
// directory's band, or a file's tile where a line of text fits.
struct LabelBox {
    uint32_t node;
    int32_t x0, y0, x1, y1;
};

// An entry drawn at least one pixel in size, with its whole-pixel rectangle
// [x0, x1) x [y0, y1) (a directory's includes its frame).
struct Placed {
    uint32_t node;
    int32_t x0, y0, x1, y1;
};

// What the renderer is given: tiles for files, outlines for directories
// (outer ones first).
struct Scene {
    std::vector<tamrix_tile> tiles;
    std::vector<tamrix_outline> outlines;
};

// Where a scene's records came from, for relating pixels back to the tree:
// for every record, the node it stands for and the index of the enclosing
// directory's outline (-1 at the top); and every entry drawn, parents
// before their children. Asked for apart: a picture alone does not need
// it, and on a large tree it is tens of megabytes.
struct SceneNodes {
    std::vector<uint32_t> tile_node;
    std::vector<int32_t> tile_parent;
    std::vector<uint32_t> outline_node;
    std::vector<int32_t> outline_parent;
    std::vector<Placed> placed;
};

// The weight each node is laid out by: its size (or with `other_measure`
// its size in the measure not counted: apparent for disk use and the other
// way round), or with `equal_weight` one for every file (directories: the
// sum of their children's). Links and devices weigh nothing.
std::vector<uint64_t> layout_weights(const Tree &tree, bool equal_weight,
                                     bool other_measure = false);

// The tree's nodes breadth first, each directory's children in name order:
// the order the layout is given them, in which it breaks ties between equal
// weights.
std::vector<uint32_t> name_order(const Tree &tree);

// Lays `tree` (below options.root) out over the canvas by `weight` (a file with none is not
// drawn; when no file has any, every file weighs the same), with the tie
// between equal weights broken by name. Tile edges are whole pixels, so
// neighbouring tiles meet without gaps or overlaps. Pixel bytes are written
// by the renderer as blue, green, red (the byte order of a little-endian
// 0xAARRGGBB pixel). With `nodes`, also fills it in; with `labels`, the
// box of every entry whose name fits one, parents before their children.
// Throws std::bad_alloc when memory runs out.
Scene build_scene(const Tree &tree, const Palette &palette, const std::vector<uint64_t> &weight,
                  const LayoutOptions &options, SceneNodes *nodes = nullptr,
                  std::vector<LabelBox> *labels = nullptr);

}  // namespace treemap

#endif
