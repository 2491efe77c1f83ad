// SPDX-License-Identifier: MIT
// The plain host loop the benchmark measures the library against.
#ifndef TAMRIX_BENCH_HOST_LOOP_H
#define TAMRIX_BENCH_HOST_LOOP_H

#include <stdint.h>

#include "tamrix_renderer.h"

// Draws the outlines, then the tiles, over the pixels (no background fill):
// the picture's rules written straight, pixel by pixel, as a host would
// write them without the library.
void host_render(const tamrix_tile *tiles, int32_t tile_count, const tamrix_outline *outlines,
                 int32_t outline_count, int32_t width, int32_t height, double ambient,
                 uint8_t *pixels);

#endif
