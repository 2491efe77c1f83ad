// SPDX-License-Identifier: MIT
// The native library's bytes for records made in JavaScript, for the browser
// test to compare the canvas with:
//
//   render_records scene|overlay PIXELS WIDTH HEIGHT AMBIENT TILES OUTLINES [X Y W H]
//
// TILES and OUTLINES hold packed records. PIXELS is read when it exists (an
// overlay draws over it), drawn on, and written back. With a region, the
// region function of the same name draws.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "tamrix_renderer.h"

static void *read_file(const char *path, size_t *size, int must_exist) {
    FILE *f = fopen(path, "rb");
    *size = 0;
    if (!f) {
        if (!must_exist) return NULL;
        perror(path);
        exit(2);
    }
    fseek(f, 0, SEEK_END);
    const long n = ftell(f);
    fseek(f, 0, SEEK_SET);
    void *data = malloc(n > 0 ? (size_t)n : 1);
    if (!data || fread(data, 1, (size_t)n, f) != (size_t)n) {
        perror(path);
        exit(2);
    }
    fclose(f);
    *size = (size_t)n;
    return data;
}

int main(int argc, char **argv) {
    if (argc != 8 && argc != 12) {
        fprintf(stderr,
                "usage: %s scene|overlay PIXELS WIDTH HEIGHT AMBIENT TILES OUTLINES [X Y W H]\n",
                argv[0]);
        return 2;
    }
    const int overlay = strcmp(argv[1], "overlay") == 0;
    const int width = atoi(argv[3]), height = atoi(argv[4]);
    const double ambient = strtod(argv[5], NULL);
    size_t tile_bytes, outline_bytes, old_bytes;
    const tamrix_tile *tiles = read_file(argv[6], &tile_bytes, 1);
    const tamrix_outline *outlines = read_file(argv[7], &outline_bytes, 1);
    const size_t size = (size_t)width * (size_t)height * 4;
    uint8_t *pixels = calloc(size ? size : 1, 1);
    uint8_t *old = read_file(argv[2], &old_bytes, 0);
    if (old) memcpy(pixels, old, old_bytes < size ? old_bytes : size);

    const int32_t tile_count = (int32_t)(tile_bytes / sizeof *tiles);
    const int32_t outline_count = (int32_t)(outline_bytes / sizeof *outlines);
    bool ok;
    if (argc == 12) {
        ok = (overlay ? tamrix_render_overlay_region : tamrix_render_scene_region)(
            tiles, tile_count, outlines, outline_count, width, height, ambient, 1, pixels, size,
            atoi(argv[8]), atoi(argv[9]), atoi(argv[10]), atoi(argv[11]));
    } else {
        ok = (overlay ? tamrix_render_overlay : tamrix_render_scene)(
            tiles, tile_count, outlines, outline_count, width, height, ambient, 1, pixels, size);
    }
    if (!ok) {
        fprintf(stderr, "the library refused the call\n");
        return 1;
    }
    FILE *f = fopen(argv[2], "wb");
    if (!f || fwrite(pixels, 1, size, f) != size || fclose(f) != 0) {
        perror(argv[2]);
        return 2;
    }
    return 0;
}
