// SPDX-License-Identifier: MIT
/*
 * tamrix_renderer: draws lit cushion tiles and dark outline frames into a
 * caller-owned 32-bit pixel buffer. The host does all layout; the library
 * only draws.
 *
 * Pixel format: 4 bytes per pixel, rows of `width` pixels with no gap, row 0
 * first. Bytes 0..2 are colour channels in whatever order the host uses (a
 * tile's colour byte k lands in pixel byte k); byte 3 is always written 0xFF.
 *
 * Coordinates: 64-bit floats in canvas pixels, x to the right from column 0,
 * y downward from row 0. Right and bottom edges are exclusive.
 *
 * All functions may be called from any thread at once; they share no state.
 * Two calls drawing into the same buffer at the same time are the caller's
 * affair.
 */
#ifndef TAMRIX_RENDERER_H
#define TAMRIX_RENDERER_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

/*
 * The version of this header, the one place the library's version is
 * written (the build reads it from here). tamrix_renderer_version() returns
 * the same string from the library actually loaded; the major version
 * changes when the interface does.
 */
#define TAMRIX_RENDERER_VERSION_MAJOR 2
#define TAMRIX_RENDERER_VERSION_MINOR 0
#define TAMRIX_RENDERER_VERSION_PATCH 35
#define TAMRIX_RENDERER_VERSION_STRING "2.0.35"

#if defined(_WIN32) || defined(__CYGWIN__)
#if defined(TAMRIX_RENDERER_BUILDING)
#define TAMRIX_API __declspec(dllexport)
#elif defined(TAMRIX_RENDERER_STATIC)
#define TAMRIX_API
#else
#define TAMRIX_API __declspec(dllimport)
#endif
#elif defined(__GNUC__) || defined(__clang__)
#define TAMRIX_API __attribute__((visibility("default")))
#else
#define TAMRIX_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* One shaded rectangle, 72 bytes. The library only reads it. */
typedef struct tamrix_tile {
    double x0;        /* left edge, canvas pixels */
    double y0;        /* top edge */
    double x1;        /* right edge; the tile ends before it */
    double y1;        /* bottom edge; the tile ends before it */
    double quad_x;    /* coefficient of x^2 of the cushion height */
    double lin_x;     /* coefficient of x */
    double quad_y;    /* coefficient of y^2 */
    double lin_y;     /* coefficient of y (all four in canvas coordinates) */
    uint8_t color[3]; /* base colour; byte k is shaded into pixel byte k */
    uint8_t pad0;     /* ignored */
    uint8_t pad1[4];  /* ignored; completes the 72-byte record */
} tamrix_tile;

/* One rectangle to frame, 40 bytes. The library only reads it. */
typedef struct tamrix_outline {
    double x0;       /* left edge, canvas pixels */
    double y0;       /* top edge */
    double x1;       /* right edge (exclusive) */
    double y1;       /* bottom edge (exclusive) */
    int32_t level;   /* below 2: frame two pixels thick; 2 or more: one */
    uint8_t pad0[4]; /* ignored; completes the 40-byte record */
} tamrix_outline;

#if defined(__cplusplus)
#define TAMRIX_STATIC_ASSERT(c, m) static_assert(c, m)
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define TAMRIX_STATIC_ASSERT(c, m) _Static_assert(c, m)
#endif

#ifdef TAMRIX_STATIC_ASSERT
TAMRIX_STATIC_ASSERT(sizeof(tamrix_tile) == 72, "tamrix_tile is 72 bytes");
TAMRIX_STATIC_ASSERT(offsetof(tamrix_tile, y0) == 8, "tamrix_tile.y0");
TAMRIX_STATIC_ASSERT(offsetof(tamrix_tile, x1) == 16, "tamrix_tile.x1");
TAMRIX_STATIC_ASSERT(offsetof(tamrix_tile, y1) == 24, "tamrix_tile.y1");
TAMRIX_STATIC_ASSERT(offsetof(tamrix_tile, quad_x) == 32, "tamrix_tile.quad_x");
TAMRIX_STATIC_ASSERT(offsetof(tamrix_tile, lin_x) == 40, "tamrix_tile.lin_x");
TAMRIX_STATIC_ASSERT(offsetof(tamrix_tile, quad_y) == 48, "tamrix_tile.quad_y");
TAMRIX_STATIC_ASSERT(offsetof(tamrix_tile, lin_y) == 56, "tamrix_tile.lin_y");
TAMRIX_STATIC_ASSERT(offsetof(tamrix_tile, color) == 64, "tamrix_tile.color");
TAMRIX_STATIC_ASSERT(sizeof(tamrix_outline) == 40, "tamrix_outline is 40 bytes");
TAMRIX_STATIC_ASSERT(offsetof(tamrix_outline, y0) == 8, "tamrix_outline.y0");
TAMRIX_STATIC_ASSERT(offsetof(tamrix_outline, x1) == 16, "tamrix_outline.x1");
TAMRIX_STATIC_ASSERT(offsetof(tamrix_outline, y1) == 24, "tamrix_outline.y1");
TAMRIX_STATIC_ASSERT(offsetof(tamrix_outline, level) == 32, "tamrix_outline.level");
#undef TAMRIX_STATIC_ASSERT
#endif

/*
 * Renders a whole scene: fills the canvas with the background (bytes 0x2E,
 * 0x1A, 0x1A, 0xFF), draws the outline frames when `show_outlines` is
 * nonzero, then the tiles over them. Later records cover earlier ones.
 *
 * tiles, tile_count:       tile array (may be null); a count of 0 or less
 *                          means none. The caller guarantees `tile_count`
 *                          readable records when non-null and positive.
 * outlines, outline_count: the same for outlines.
 * width, height:           canvas size in pixels; both must be positive.
 * ambient:                 ambient light term of the shading, used as given
 *                          (not clamped; 0.2 is a usual value).
 * show_outlines:           nonzero draws the outlines, zero ignores them.
 * pixels, pixels_len:      the caller's buffer and its size in bytes; it
 *                          must hold at least width * height * 4 bytes.
 *                          Only that many bytes are ever written.
 *
 * Returns true when drawn. Returns false, having touched no byte, when
 * width or height is not positive, `pixels` is null, `pixels_len` is too
 * small, or the canvas would end past the top of the address space (which
 * only a `pixels_len` larger than the real buffer can describe). Nothing
 * else is refused: empty, inverted, off-canvas or NaN geometry draws
 * nothing or is cut to the canvas.
 */
TAMRIX_API bool tamrix_render_scene(const tamrix_tile *tiles, int32_t tile_count,
                                    const tamrix_outline *outlines, int32_t outline_count,
                                    int32_t width, int32_t height, double ambient,
                                    int32_t show_outlines, uint8_t *pixels, uint64_t pixels_len);

/*
 * Same as tamrix_render_scene, but draws over whatever the buffer already
 * holds (no background fill). Same parameters, same refusals.
 */
TAMRIX_API bool tamrix_render_overlay(const tamrix_tile *tiles, int32_t tile_count,
                                      const tamrix_outline *outlines, int32_t outline_count,
                                      int32_t width, int32_t height, double ambient,
                                      int32_t show_outlines, uint8_t *pixels, uint64_t pixels_len);

/*
 * Region variants, for partial redraws and for spreading one frame over
 * several threads: the same ten parameters, then a rectangle of whole pixels
 * of the canvas (region_x, region_y: top-left pixel; region_width,
 * region_height: its size).
 *
 * Every pixel inside the region receives exactly the bytes the plain
 * function would write there for the same arguments (shading and frame
 * geometry are computed on the whole canvas; only the writes are cut), and
 * no byte outside the region is touched. So calls on disjoint regions of one
 * buffer may run at the same time, and together they give the plain result.
 *
 * Refused (false, nothing written): the plain function's refusals, checked
 * first in the same order, then a negative region size or a region not
 * wholly inside the canvas. An empty region (width or height 0) inside the
 * canvas draws nothing and returns true.
 */
TAMRIX_API bool tamrix_render_scene_region(const tamrix_tile *tiles, int32_t tile_count,
                                           const tamrix_outline *outlines, int32_t outline_count,
                                           int32_t width, int32_t height, double ambient,
                                           int32_t show_outlines, uint8_t *pixels,
                                           uint64_t pixels_len, int32_t region_x, int32_t region_y,
                                           int32_t region_width, int32_t region_height);

TAMRIX_API bool tamrix_render_overlay_region(const tamrix_tile *tiles, int32_t tile_count,
                                             const tamrix_outline *outlines, int32_t outline_count,
                                             int32_t width, int32_t height, double ambient,
                                             int32_t show_outlines, uint8_t *pixels,
                                             uint64_t pixels_len, int32_t region_x,
                                             int32_t region_y, int32_t region_width,
                                             int32_t region_height);

/*
 * The library's version, "2.0.35", as a NUL-terminated string in static
 * storage: the same pointer on every call, valid while the library is
 * loaded. The caller must not modify or free it.
 */
TAMRIX_API const char *tamrix_renderer_version(void);

#ifdef __cplusplus
}
#endif

#endif /* TAMRIX_RENDERER_H */
