// SPDX-License-Identifier: MIT
/* An outside host: renders one tile and one frame and checks the bytes. */
#include <stdio.h>
#include <string.h>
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
    puts("consumer: drew");
    return 0;
}
