// SPDX-License-Identifier: MIT
/*
 * tamrix_layout: lays a tree out as a squarified, nested cushion treemap and
 * writes the records tamrix_renderer draws (tamrix_tile for every leaf,
 * tamrix_outline for every group), so that a host goes from a tree to a
 * picture in two calls:
 *
 *     tamrix_layout_options opt;
 *     tamrix_layout_options_init(&opt, width, height);
 *     tamrix_layout(nodes, n, &opt, tiles, NULL, leaves, outlines, NULL, groups, NULL, &res);
 *     tamrix_render_scene(tiles, res.tile_count, outlines, res.outline_count, ...);
 *
 * The records are the same, byte for byte, on every platform: the layout is
 * plain IEEE double arithmetic in a fixed order, with no fused operations.
 *
 * Memory: tamrix_layout allocates scratch memory with malloc (40 bytes a
 * node on trees shaped like directories, 88 at most) and frees it before it
 * returns; when that fails it returns TAMRIX_LAYOUT_ERROR_MEMORY. Nothing
 * else allocates, and no state is kept between calls: every function may be
 * called from any thread at once, as long as two calls do not write the
 * same output arrays. docs/layout.md gives the algorithm exactly.
 */
#ifndef TAMRIX_LAYOUT_H
#define TAMRIX_LAYOUT_H

#include <stddef.h>
#include <stdint.h>

#include "tamrix_renderer.h"

#if defined(_WIN32) || defined(__CYGWIN__)
#if defined(TAMRIX_LAYOUT_BUILDING)
#define TAMRIX_LAYOUT_API __declspec(dllexport)
#elif defined(TAMRIX_LAYOUT_STATIC)
#define TAMRIX_LAYOUT_API
#else
#define TAMRIX_LAYOUT_API __declspec(dllimport)
#endif
#elif defined(__GNUC__) || defined(__clang__)
#define TAMRIX_LAYOUT_API __attribute__((visibility("default")))
#else
#define TAMRIX_LAYOUT_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/*
 * One node of the tree, 16 bytes. The nodes are one array in which every
 * parent comes before its children (a pre-order or breadth-first listing):
 * node 0 is the root.
 */
typedef struct tamrix_layout_node {
    /* A leaf's size (bytes, or any finite number >= 0): its area is in
       proportion to it. A group's own weight is not used (it weighs what
       its children do) but must be valid all the same: 0 will do. */
    double weight;
    /* The index of the parent, a group earlier in the array; -1 for the
       root, node 0, and for no other node. */
    int32_t parent;
    /* A leaf's tile colour, copied into its tile as given (byte k is shaded
       into pixel byte k); not used for a group. */
    uint8_t color[3];
    /* 0: a leaf, drawn as a cushion tile. Nonzero: a group (a directory),
       framed, its children laid out inside. */
    uint8_t is_group;
} tamrix_layout_node;

/* A node's place: whole pixels, [x0, x1) x [y0, y1); a group's includes its
   frame. All zero for a node that is not drawn. */
typedef struct tamrix_layout_rect {
    int32_t x0, y0, x1, y1;
} tamrix_layout_rect;

/* The order in which a group's children are placed. */
enum {
    TAMRIX_LAYOUT_LARGEST_FIRST = 0, /* by weight, largest first; equal
                                        weights in the order given */
    TAMRIX_LAYOUT_AS_GIVEN = 1       /* in the order of the node array */
};

/* The defaults of tamrix_layout_options_init: the tool's. */
#define TAMRIX_LAYOUT_DEFAULT_RIDGE_HEIGHT 0.12
#define TAMRIX_LAYOUT_DEFAULT_RIDGE_FALLOFF 0.85

/*
 * How to lay the tree out, 80 bytes. Fill it with
 * tamrix_layout_options_init, then change what you need: the size field lets
 * later versions add fields without breaking programs built against this
 * header. The sizes of earlier versions are still accepted, 64 (up to
 * min_leaf_size) and 72 (up to header_height): the fields after them then
 * take their defaults.
 */
typedef struct tamrix_layout_options {
    /* sizeof(tamrix_layout_options), as _init sets it. */
    uint32_t size;
    /* Nonzero (the default): every group gets an outline whose level is its
       depth (the root's is 0), and its children are laid out inside the
       frame the renderer draws for that level, 2 pixels for depths 0 and 1,
       1 below. Zero: no outlines; children fill their group's rectangle. */
    int32_t frames;
    /* The rectangle to fill, in canvas pixels, with x0 <= x1 and y0 <= y1
       as given. Each edge is rounded to a whole pixel, floor(v + 0.5)
       (halves up), which must lie in [-2^31, 2^31 - 1]. _init: 0, 0,
       width, height. */
    double x0, y0, x1, y1;
    /* The height of the root's cushion ridges: their slope is
       +-4 * ridge_height at the rectangle's edges, whatever its size. Any
       finite value (0: flat tiles), but a tree on which it would make a
       tile's coefficients overflow is refused (TAMRIX_LAYOUT_ERROR_CUSHION).
       Default 0.12. */
    double ridge_height;
    /* Each level's ridge height is its parent's times this. Any finite
       value (above 1 the ridges grow with depth, and a deep tree may make
       them overflow: TAMRIX_LAYOUT_ERROR_CUSHION). Default 0.85. */
    double ridge_falloff;
    /* TAMRIX_LAYOUT_LARGEST_FIRST (the default) or TAMRIX_LAYOUT_AS_GIVEN. */
    int32_t order;
    /* A leaf whose rectangle is narrower or lower than this many pixels is
       not drawn (its place stays empty). Default 1; anything below 1 acts as
       1: every leaf of a pixel or more is drawn. */
    int32_t min_leaf_size;
    /* The height in pixels of the band kept at the top of a group, inside
       its frame, for its name; its children share what is below. Only a
       group whose inside is at least TAMRIX_LAYOUT_LABEL_SPAN bands wide and
       as many high gets one (its children keep three quarters of its height
       or more); the band holds no record, so the canvas shows there.
       tamrix_layout_label_boxes tells where labels fit. 0 (the default): no
       bands; negative: refused. */
    int32_t header_height;
    /* Above 0: the most slope, in x and in y, that the ridges of a tile's
       groups add up to anywhere on the tile (they are scaled down where
       they would add more; its own ridge comes on top), so that the tiles
       deep in the far corner of a large group do not face away from the
       light. 0 (the default): no bound. Negative or not finite: refused. */
    double inherited_slope_limit;
} tamrix_layout_options;

/* How many bands (header_height) wide, and for a group high, a node must
   be to get a label box. */
#define TAMRIX_LAYOUT_LABEL_SPAN 4

/* What tamrix_layout found, 12 bytes. */
typedef struct tamrix_layout_result {
    /* The tiles and outlines the layout has, written or not. */
    int32_t tile_count;
    int32_t outline_count;
    /* The node at fault for the errors that name one, else -1. */
    int32_t error_node;
} tamrix_layout_result;

/* The records' layout, which the bindings hold copies of. */
#if defined(__cplusplus)
#define TAMRIX_LAYOUT_STATIC_ASSERT(c, m) static_assert(c, m)
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define TAMRIX_LAYOUT_STATIC_ASSERT(c, m) _Static_assert(c, m)
#endif

#ifdef TAMRIX_LAYOUT_STATIC_ASSERT
TAMRIX_LAYOUT_STATIC_ASSERT(sizeof(tamrix_layout_node) == 16, "tamrix_layout_node is 16 bytes");
TAMRIX_LAYOUT_STATIC_ASSERT(offsetof(tamrix_layout_node, weight) == 0, "tamrix_layout_node.weight");
TAMRIX_LAYOUT_STATIC_ASSERT(offsetof(tamrix_layout_node, parent) == 8, "tamrix_layout_node.parent");
TAMRIX_LAYOUT_STATIC_ASSERT(offsetof(tamrix_layout_node, color) == 12, "tamrix_layout_node.color");
TAMRIX_LAYOUT_STATIC_ASSERT(offsetof(tamrix_layout_node, is_group) == 15,
                            "tamrix_layout_node.is_group");
TAMRIX_LAYOUT_STATIC_ASSERT(sizeof(tamrix_layout_rect) == 16, "tamrix_layout_rect is 16 bytes");
TAMRIX_LAYOUT_STATIC_ASSERT(offsetof(tamrix_layout_rect, x0) == 0, "tamrix_layout_rect.x0");
TAMRIX_LAYOUT_STATIC_ASSERT(offsetof(tamrix_layout_rect, y0) == 4, "tamrix_layout_rect.y0");
TAMRIX_LAYOUT_STATIC_ASSERT(offsetof(tamrix_layout_rect, x1) == 8, "tamrix_layout_rect.x1");
TAMRIX_LAYOUT_STATIC_ASSERT(offsetof(tamrix_layout_rect, y1) == 12, "tamrix_layout_rect.y1");
TAMRIX_LAYOUT_STATIC_ASSERT(sizeof(tamrix_layout_options) == 80,
                            "tamrix_layout_options is 80 bytes");
TAMRIX_LAYOUT_STATIC_ASSERT(offsetof(tamrix_layout_options, size) == 0, "options.size");
TAMRIX_LAYOUT_STATIC_ASSERT(offsetof(tamrix_layout_options, frames) == 4, "options.frames");
TAMRIX_LAYOUT_STATIC_ASSERT(offsetof(tamrix_layout_options, x0) == 8, "options.x0");
TAMRIX_LAYOUT_STATIC_ASSERT(offsetof(tamrix_layout_options, y0) == 16, "options.y0");
TAMRIX_LAYOUT_STATIC_ASSERT(offsetof(tamrix_layout_options, x1) == 24, "options.x1");
TAMRIX_LAYOUT_STATIC_ASSERT(offsetof(tamrix_layout_options, y1) == 32, "options.y1");
TAMRIX_LAYOUT_STATIC_ASSERT(offsetof(tamrix_layout_options, ridge_height) == 40,
                            "options.ridge_height");
TAMRIX_LAYOUT_STATIC_ASSERT(offsetof(tamrix_layout_options, ridge_falloff) == 48,
                            "options.ridge_falloff");
TAMRIX_LAYOUT_STATIC_ASSERT(offsetof(tamrix_layout_options, order) == 56, "options.order");
TAMRIX_LAYOUT_STATIC_ASSERT(offsetof(tamrix_layout_options, min_leaf_size) == 60,
                            "options.min_leaf_size");
TAMRIX_LAYOUT_STATIC_ASSERT(offsetof(tamrix_layout_options, header_height) == 64,
                            "options.header_height");
TAMRIX_LAYOUT_STATIC_ASSERT(offsetof(tamrix_layout_options, inherited_slope_limit) == 72,
                            "options.inherited_slope_limit");
TAMRIX_LAYOUT_STATIC_ASSERT(sizeof(tamrix_layout_result) == 12, "tamrix_layout_result is 12 bytes");
TAMRIX_LAYOUT_STATIC_ASSERT(offsetof(tamrix_layout_result, tile_count) == 0, "result.tile_count");
TAMRIX_LAYOUT_STATIC_ASSERT(offsetof(tamrix_layout_result, outline_count) == 4,
                            "result.outline_count");
TAMRIX_LAYOUT_STATIC_ASSERT(offsetof(tamrix_layout_result, error_node) == 8, "result.error_node");
#endif
#undef TAMRIX_LAYOUT_STATIC_ASSERT

/* Results of tamrix_layout: 0 or 1 when laid out, below 0 for an error.
   The errors are checked in this order (memory can run out at any point
   before anything is written). */
enum {
    /* Laid out; every record written. */
    TAMRIX_LAYOUT_OK = 0,
    /* Laid out, but an array was too small: its first `capacity` records
       are written, and the result holds the counts needed. */
    TAMRIX_LAYOUT_TRUNCATED = 1,
    /* Null options or result, or a null array with a positive count. */
    TAMRIX_LAYOUT_ERROR_NULL = -1,
    /* A negative node count or capacity. */
    TAMRIX_LAYOUT_ERROR_COUNT = -2,
    /* options->size is not one this library knows. */
    TAMRIX_LAYOUT_ERROR_OPTIONS_SIZE = -3,
    /* The ridge height or falloff is not finite, the order is unknown, the
       header height negative or the slope limit negative or not finite. */
    TAMRIX_LAYOUT_ERROR_OPTION = -4,
    /* An edge of the rectangle is not finite or out of range, or
       x1 < x0 or y1 < y0. */
    TAMRIX_LAYOUT_ERROR_RECT = -5,
    /* error_node's parent is not an earlier group (or it is node 0 and its
       parent is not -1, or a later node's is). */
    TAMRIX_LAYOUT_ERROR_PARENT = -6,
    /* error_node's weight is NaN, infinite or negative. */
    TAMRIX_LAYOUT_ERROR_WEIGHT = -7,
    /* The scratch memory could not be had. */
    TAMRIX_LAYOUT_ERROR_MEMORY = -8,
    /* The weights of error_node's children, each finite, add up past the
       largest double. */
    TAMRIX_LAYOUT_ERROR_OVERFLOW = -9,
    /* The tile of error_node, the first leaf in the order of the records
       whose tile would be drawn, would have a cushion coefficient that is
       not finite: the ridge height (or a falloff above 1 on a deep tree) is
       too large for it. Ridge heights whose levels add up to less than
       1e296 (the defaults': under 1) never are. */
    TAMRIX_LAYOUT_ERROR_CUSHION = -10
};

/*
 * Sets every field of `options` to its default, for a canvas of width x
 * height pixels: the rectangle (0, 0, width, height), frames on, the ridge
 * height and falloff above, largest children first, every leaf of at least
 * a pixel. Does nothing when `options` is null.
 */
TAMRIX_LAYOUT_API void tamrix_layout_options_init(tamrix_layout_options *options, int32_t width,
                                                  int32_t height);

/*
 * Lays out the `node_count` nodes over options' rectangle.
 *
 * The layout: the root takes the whole rectangle. A group's children with a
 * weight above 0 share what is inside its frame (below its band, when it
 * has one: see header_height) in proportion to their
 * weights (a group weighs the sum of its children's, added from the last
 * node to the first), by the squarified algorithm: in the options' order,
 * children fill rows along the shorter side of the space left, a row taking
 * the next child while that does not make its worst aspect ratio worse, the
 * last row taking what is left. Every edge is then rounded to a whole pixel
 * as the rectangle's are (neighbours share each edge's value, so they round
 * alike: no gaps, no overlaps); a child left with no pixel is not drawn,
 * nor is anything in it. When every leaf weighs 0, every leaf weighs 1
 * instead.
 *
 * The cushions: every level adds a parabolic ridge in x and in y over its
 * rectangle (a group's the area its children share), whose slope is +-4h at the
 * rectangle's edges, taken half a pixel outward from the pixel centres the
 * renderer shades at; h is ridge_height at the root and shrinks by
 * ridge_falloff at every level below. A tile's coefficients are the sum of
 * the ridges of its ancestors (scaled down to inherited_slope_limit, when
 * that is set) and its own.
 *
 * Output, in pre-order (a group's outline, then its children's records,
 * largest first with the default order), each array may be null when its
 * capacity is 0:
 *   tiles, tile_nodes:       one tile per leaf drawn and the index of its
 *                            node; both tile_capacity long (tile_nodes may be
 *                            null when not wanted).
 *   outlines, outline_nodes: one outline per group drawn (none without
 *                            frames) and its node; outline_capacity long
 *                            (outline_nodes may be null when not wanted).
 *   node_rects:              null, or node_count rectangles: each node's
 *                            place, for hit testing and labels.
 *   result:                  the counts, or the node at fault.
 * There are never more tiles than leaves nor more outlines than groups, so
 * arrays of those sizes always suffice; or call once with capacities of 0
 * and then with arrays of the counts returned (snprintf's convention).
 *
 * Returns TAMRIX_LAYOUT_OK, TAMRIX_LAYOUT_TRUNCATED (nothing is ever written
 * past a capacity), or an error, checked in the order of the codes above:
 * then no output array is written and the result's counts are 0. A bad
 * parent or weight names the first node at fault in array order (a node's
 * parent is looked at before its weight, so the two codes come in the
 * order of the nodes); an overflow the group whose sum overflows first as
 * the weights are added from the last node; a cushion that would not be
 * finite the first leaf, in the order of the records, whose would not.
 */
TAMRIX_LAYOUT_API int32_t tamrix_layout(const tamrix_layout_node *nodes, int32_t node_count,
                                        const tamrix_layout_options *options, tamrix_tile *tiles,
                                        int32_t *tile_nodes, int32_t tile_capacity,
                                        tamrix_outline *outlines, int32_t *outline_nodes,
                                        int32_t outline_capacity, tamrix_layout_rect *node_rects,
                                        tamrix_layout_result *result);

/*
 * Where the nodes' labels may go, for a host that names what it draws:
 * given the nodes and options of a tamrix_layout call and the node_rects it
 * wrote, writes node_count boxes into label_boxes. A group's box is its
 * band (the header_height pixels at the top of its inside, when it got
 * one); a leaf's is its tile when the tile is at least header_height high
 * and TAMRIX_LAYOUT_LABEL_SPAN times that wide. Every other box, and every
 * box when header_height is 0, is all zero. Each box lies inside its
 * node's rectangle, and a group's band inside its frame, clear of its
 * children. Allocates nothing.
 *
 * Returns TAMRIX_LAYOUT_OK, or writes nothing and returns the first error
 * of those tamrix_layout checks before it allocates (null pointers, with
 * node_rects and label_boxes needed when there are nodes; the count; the
 * options; the nodes' parents and weights).
 */
TAMRIX_LAYOUT_API int32_t tamrix_layout_label_boxes(const tamrix_layout_node *nodes,
                                                    int32_t node_count,
                                                    const tamrix_layout_options *options,
                                                    const tamrix_layout_rect *node_rects,
                                                    tamrix_layout_rect *label_boxes);

/* A short English description of a tamrix_layout result ("a group's
   weights add up past the largest double"), in static storage; never
   null. */
TAMRIX_LAYOUT_API const char *tamrix_layout_status_string(int32_t status);

#ifdef __cplusplus
}
#endif

#endif /* TAMRIX_LAYOUT_H */
