// SPDX-License-Identifier: MIT
/*
 * Both libraries as a C host sees them: only the public headers, compiled
 * as C99, linked against the shared libraries (DLLs on Windows). Sizes a
 * small tree's arrays in one call, lays it out in a second and draws it.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "tamrix_layout.h"
#include "tamrix_test/check.h"

int main(void) {
    /* A root with two leaves and a group of two more. */
    tamrix_layout_node nodes[6];
    tamrix_layout_options opt;
    tamrix_layout_result res;
    tamrix_layout_rect rects[6], boxes[6];
    tamrix_tile *tiles;
    tamrix_outline *outlines;
    uint8_t *pixels;
    int32_t status;
    int i;
    memset(nodes, 0, sizeof nodes);
    nodes[0].parent = -1, nodes[0].is_group = 1;
    nodes[1].parent = 0, nodes[1].weight = 300, nodes[1].color[2] = 200;
    nodes[2].parent = 0, nodes[2].weight = 100, nodes[2].color[1] = 200;
    nodes[3].parent = 0, nodes[3].is_group = 1;
    nodes[4].parent = 3, nodes[4].weight = 50, nodes[4].color[0] = 200;
    nodes[5].parent = 3, nodes[5].weight = 50, nodes[5].color[0] = 100;
    tamrix_layout_options_init(&opt, 64, 48);

    status = tamrix_layout(nodes, 6, &opt, NULL, NULL, 0, NULL, NULL, 0, NULL, &res);
    CHECK(status == TAMRIX_LAYOUT_TRUNCATED, "sizing call: %s",
          tamrix_layout_status_string(status));
    CHECK(res.tile_count == 4 && res.outline_count == 2, "counts %d, %d", (int)res.tile_count,
          (int)res.outline_count);
    tiles = malloc(sizeof *tiles * (size_t)res.tile_count);
    outlines = malloc(sizeof *outlines * (size_t)res.outline_count);
    pixels = malloc(64 * 48 * 4);
    if (!tiles || !outlines || !pixels) return 1;
    status = tamrix_layout(nodes, 6, &opt, tiles, NULL, res.tile_count, outlines, NULL,
                           res.outline_count, NULL, &res);
    CHECK(status == TAMRIX_LAYOUT_OK, "layout: %s", tamrix_layout_status_string(status));
    CHECK(tamrix_render_scene(tiles, res.tile_count, outlines, res.outline_count, 64, 48, 0.2, 1,
                              pixels, 64 * 48 * 4),
          "render refused");
    /* The corner is the root's frame; every pixel inside it is a tile's
       or a frame's, none the background. */
    CHECK(pixels[0] == 0x0F && pixels[1] == 0x0F && pixels[2] == 0x1A, "corner %u %u %u", pixels[0],
          pixels[1], pixels[2]);
    for (i = 0; i < 64 * 48; ++i)
        if (pixels[4 * i] == 0x2E && pixels[4 * i + 1] == 0x1A && pixels[4 * i + 2] == 0x1A) break;
    CHECK(i == 64 * 48, "background showing at pixel %d", i);

    /* With a band for names: the root's is the top 4 rows inside its
       2-pixel frame, and nothing is drawn there. */
    opt.header_height = 4;
    status = tamrix_layout(nodes, 6, &opt, tiles, NULL, res.tile_count, outlines, NULL,
                           res.outline_count, rects, &res);
    CHECK(status == TAMRIX_LAYOUT_OK, "layout with bands: %s", tamrix_layout_status_string(status));
    status = tamrix_layout_label_boxes(nodes, 6, &opt, rects, boxes);
    CHECK(status == TAMRIX_LAYOUT_OK, "label boxes: %s", tamrix_layout_status_string(status));
    CHECK(boxes[0].x0 == 2 && boxes[0].y0 == 2 && boxes[0].x1 == 62 && boxes[0].y1 == 6,
          "root's band %d %d %d %d", (int)boxes[0].x0, (int)boxes[0].y0, (int)boxes[0].x1,
          (int)boxes[0].y1);
    for (i = 0; i < res.tile_count; ++i) CHECK(tiles[i].y0 >= 6, "tile %d in the band", i);
    opt.header_height = 0;

    nodes[4].weight = -1;
    status = tamrix_layout(nodes, 6, &opt, tiles, NULL, res.tile_count, outlines, NULL,
                           res.outline_count, NULL, &res);
    CHECK(status == TAMRIX_LAYOUT_ERROR_WEIGHT && res.error_node == 4, "refusal %d at %d",
          (int)status, (int)res.error_node);
    free(tiles);
    free(outlines);
    free(pixels);
    if (failures == 0) printf("tamrix_layout C host: all checks passed\n");
    return failures == 0 ? 0 : 1;
}
