// SPDX-License-Identifier: MIT
/*
 * The library as a C host sees it: only the public header, compiled as C99,
 * linked against the shared library (the DLL on Windows). Checks the version,
 * the worked shading values, refusal and the bytes past the canvas.
 */
#include <stdio.h>
#include <string.h>

#include "tamrix_renderer.h"
#include "tamrix_test/check.h"

static void check_version(void) {
    const char *v = tamrix_renderer_version();
    CHECK(v != NULL && strcmp(v, "2.0.35") == 0, "version is %s", v ? v : "(null)");
    CHECK(tamrix_renderer_version() == v, "version pointer changes between calls");
}

/* The header's version macros describe the library that was built. */
static void check_version_macros(void) {
    char parts[32];
    snprintf(parts, sizeof parts, "%d.%d.%d", TAMRIX_RENDERER_VERSION_MAJOR,
             TAMRIX_RENDERER_VERSION_MINOR, TAMRIX_RENDERER_VERSION_PATCH);
    CHECK(strcmp(TAMRIX_RENDERER_VERSION_STRING, tamrix_renderer_version()) == 0,
          "header says %s, library says %s", TAMRIX_RENDERER_VERSION_STRING,
          tamrix_renderer_version());
    CHECK(strcmp(parts, TAMRIX_RENDERER_VERSION_STRING) == 0, "version macros give %s, string %s",
          parts, TAMRIX_RENDERER_VERSION_STRING);
}

/* One flat tile on a 1 x 1 canvas: the normal points at the viewer. */
static void check_worked_values(void) {
    static const struct {
        unsigned char color[3];
        double ambient;
        unsigned char want[4];
    } cases[] = {
        {{200, 100, 50}, 0.2, {231, 131, 81, 255}},   {{0, 0, 0}, 0.0, {31, 31, 31, 255}},
        {{255, 255, 255}, 0.2, {255, 255, 255, 255}}, {{128, 128, 128}, 0.0, {154, 154, 154, 255}},
        {{128, 128, 128}, 1.0, {178, 178, 178, 255}},
    };
    size_t i;
    for (i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        tamrix_tile t;
        uint8_t px[4] = {1, 2, 3, 4};
        memset(&t, 0, sizeof t);
        t.x1 = 1.0;
        t.y1 = 1.0;
        memcpy(t.color, cases[i].color, 3);
        CHECK(tamrix_render_scene(&t, 1, NULL, 0, 1, 1, cases[i].ambient, 0, px, sizeof px),
              "case %u refused", (unsigned)i);
        CHECK(memcmp(px, cases[i].want, 4) == 0, "case %u: got %u %u %u %u", (unsigned)i, px[0],
              px[1], px[2], px[3]);
    }
}

static void check_refusal_and_length(void) {
    static const uint8_t background[4] = {0x2E, 0x1A, 0x1A, 0xFF};
    tamrix_outline frame;
    uint8_t buf[40];
    int i;
    memset(&frame, 0, sizeof frame);
    frame.x1 = 3.0;
    frame.y1 = 2.0;

    memset(buf, 0xAB, sizeof buf);
    CHECK(!tamrix_render_scene(NULL, 0, &frame, 1, 3, 2, 0.2, 1, buf, 23), "23 bytes accepted");
    CHECK(!tamrix_render_overlay(NULL, 0, &frame, 1, 3, 2, 0.2, 1, buf, 23),
          "23 bytes accepted by overlay");
    for (i = 0; i < 40; ++i) CHECK(buf[i] == 0xAB, "refused call wrote byte %d", i);

    CHECK(tamrix_render_scene(NULL, 0, NULL, 0, 3, 2, 0.2, 1, buf, sizeof buf), "40 bytes refused");
    for (i = 0; i < 24; ++i) CHECK(buf[i] == background[i % 4], "byte %d not background", i);
    for (i = 24; i < 40; ++i) CHECK(buf[i] == 0xAB, "byte %d past the canvas written", i);
}

int main(void) {
    check_version();
    check_version_macros();
    check_worked_values();
    check_refusal_and_length();
    if (failures) {
        fprintf(stderr, "%d check(s) failed\n", failures);
        return 1;
    }
    puts("C interface checks passed");
    return 0;
}
