// SPDX-License-Identifier: MIT
/* An outside host: renders one tile and one frame and checks the bytes,
   then lays out a tree of two leaves. */
#include <stdio.h>
#include <string.h>
#include <tamrix_layout.h>
#include <tamrix_renderer.h>

int main(int argc, char **argv) {
    const char *want_version = argc > 1 ? argv[1] : "";
    if (strcmp(tamrix_renderer_version(), want_version) != 0) {
        fprintf(stderr, "version %s, expected %s\n", tamrix_renderer_version(), want_version);
        return 1;
    }
    /* A flat tile at (1, 0) of a 4 x 4 canvas and a 4 x 4 frame around it. */
    tamrix_tile tile;
    memset(&tile, 0, sizeof tile);
    tile.x0 = 1, tile.y0 = 0, tile.x1 = 2, tile.y1 = 1;
    tile.color[0] = 200, tile.color[1] = 100, tile.color[2] = 50;
    tamrix_outline frame;
    memset(&frame, 0, sizeof frame);
    frame.x0 = 0, frame.y0 = 0, frame.x1 = 4, frame.y1 = 4, frame.level = 2;
    unsigned char px[4 * 4 * 4];
    if (!tamrix_render_scene(&tile, 1, &frame, 1, 4, 4, 0.2, 1, px, sizeof px)) {
        fprintf(stderr, "render refused\n");
        return 1;
    }
    static const unsigned char lit[4] = {231, 131, 81, 255};
    static const unsigned char edge[4] = {0x0F, 0x0F, 0x1A, 0xFF};
    static const unsigned char back[4] = {0x2E, 0x1A, 0x1A, 0xFF};
    if (memcmp(px + 4, lit, 4) != 0 || memcmp(px, edge, 4) != 0 ||
        memcmp(px + (1 * 4 + 1) * 4, back, 4) != 0) {
        fprintf(stderr, "wrong pixels\n");
        return 1;
    }
    if (tamrix_render_scene(&tile, 1, NULL, 0, 4, 4, 0.2, 1, px, sizeof px - 1)) {
        fprintf(stderr, "a short buffer was accepted\n");
        return 1;
    }
    /* Weights 3 and 1 on 4 x 4 without frames: a 3 x 4 column and a 1 x 4. */
    tamrix_layout_node nodes[3];
    memset(nodes, 0, sizeof nodes);
    nodes[0].parent = -1, nodes[0].is_group = 1;
    nodes[1].parent = 0, nodes[1].weight = 3;
    nodes[2].parent = 0, nodes[2].weight = 1;
    tamrix_layout_options opt;
    tamrix_layout_options_init(&opt, 4, 4);
    opt.frames = 0;
    tamrix_tile tiles[2];
    tamrix_layout_result res;
    if (tamrix_layout(nodes, 3, &opt, tiles, NULL, 2, NULL, NULL, 0, NULL, &res) !=
            TAMRIX_LAYOUT_OK ||
        res.tile_count != 2 || tiles[0].x1 != 3 || tiles[1].x0 != 3 || tiles[1].y1 != 4) {
        fprintf(stderr, "wrong layout\n");
        return 1;
    }
    puts("consumer: drew and laid out");
    return 0;
}
