// SPDX-License-Identifier: MIT
// PNG reading and writing for the tamrix-treemap tool. The picture is
// encoded in bands on several threads, each band an independent run of
// deflate ending on a byte boundary, joined into the one zlib stream a PNG
// holds (as parallel gzip tools do).
#ifndef TAMRIX_TREEMAP_PNG_IO_H
#define TAMRIX_TREEMAP_PNG_IO_H

#include <stdint.h>
#include <stdio.h>

#include <functional>
#include <string>
#include <vector>

#include "canvas.h"

struct png_struct_def;
struct png_info_def;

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

// A PNG file whose header is read first, so that its size can be checked
// before anything is decoded or allocated.
class PngReader {
   public:
    PngReader() = default;
    PngReader(const PngReader &) = delete;
    PngReader &operator=(const PngReader &) = delete;
    ~PngReader();

    // Opens `path` and reads up to the picture data. A picture beyond
    // MAX_PIXELS is refused here.
    bool open(const std::string &path, std::string &error);
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    // Decodes the picture (any colour type, depth and interlacing) into
    // `canvas`, as blue, green, red and a fourth byte.
    bool read(Canvas &canvas, std::string &error);

   private:
    std::string path_, message_;
    FILE *file_ = nullptr;
    png_struct_def *png_ = nullptr;
    png_info_def *info_ = nullptr;
    int32_t width_ = 0, height_ = 0;

    void close();
};

// Opens and reads the PNG file at `path` in one step.
bool read_png(const std::string &path, Canvas &canvas, std::string &error);

}  // namespace treemap

#endif
