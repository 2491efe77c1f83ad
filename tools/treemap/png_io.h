// SPDX-License-Identifier: MIT
// PNG reading and writing for the tamrix-treemap tool. The picture is
// encoded in bands on several threads, each band an independent run of
// deflate ending on a byte boundary, joined into the one zlib stream a PNG
// holds (as parallel gzip tools do).
#ifndef TAMRIX_TREEMAP_PNG_IO_H
#define TAMRIX_TREEMAP_PNG_IO_H

#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

#include "canvas.h"

namespace treemap {

enum class Compression { fast, standard, best };

// The zlib level each setting uses.
int zlib_level(Compression c);

// Called with the share of the work done, from 0 to 1.
using WorkProgress = std::function<void(double)>;

// Encodes `canvas` as an 8-bit RGB PNG into `png`. The bytes do not depend
// on `threads`.
bool encode_png(const Canvas &canvas, Compression compression, unsigned threads,
                std::vector<uint8_t> &png, std::string &error,
                const WorkProgress &progress = nullptr);

// The filtered rows y0 .. y1-1 as the zlib stream of the picture carries
// them (each a filter byte and red, green, blue bytes): for comparing other
// deflate encoders on the very same input.
std::vector<uint8_t> filtered_rows(const Canvas &canvas, int32_t y0, int32_t y1);

// Reads the PNG file at `path` (any colour type and depth) into `canvas`.
// A picture beyond MAX_PIXELS is refused from its header, before anything
// is allocated.
bool read_png(const std::string &path, Canvas &canvas, std::string &error);

}  // namespace treemap

#endif
