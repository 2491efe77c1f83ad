// SPDX-License-Identifier: MIT
// The picture the tamrix-treemap tool draws into: 4 bytes per pixel in the
// order blue, green, red and a fourth byte that is not stored.
#ifndef TAMRIX_TREEMAP_CANVAS_H
#define TAMRIX_TREEMAP_CANVAS_H

#include <stddef.h>
#include <stdint.h>

#include <algorithm>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace treemap {

// The largest picture the tool draws, in pixels: 4 GiB of canvas, such as
// 32768x32768. Sizes given on the command line and overlay pictures alike
// are held to it before anything is allocated.
constexpr uint64_t MAX_PIXELS = uint64_t(1) << 30;

struct Canvas {
    std::unique_ptr<uint8_t[]> pixels;
    int32_t width = 0, height = 0;

    size_t bytes() const { return size_t(width) * size_t(height) * 4; }
    uint8_t *row(int32_t y) const { return pixels.get() + size_t(y) * size_t(width) * 4; }

    // Allocates, without clearing, a canvas of a size within MAX_PIXELS.
    bool allocate(int32_t w, int32_t h) {
        pixels.reset(new (std::nothrow) uint8_t[size_t(w) * size_t(h) * 4]);
        width = pixels ? w : 0;
        height = pixels ? h : 0;
        return pixels != nullptr;
    }
};

inline bool within_limit(uint64_t width, uint64_t height) {
    return width > 0 && height > 0 && width <= MAX_PIXELS && height <= MAX_PIXELS &&
           width * height <= MAX_PIXELS;
}

// A rectangle of whole pixels of the canvas.
struct Region {
    int32_t x, y, width, height;
};

// Cuts a picture into rectangles for the threads to draw: bands of 64 rows
// where rows are of usual length; more rows where they are short, and fewer,
// down to pieces of one row, where they are long. Each holds some 2^17 to
// 2^21 pixels (fewer only at the picture's end), so that neither a tall nor
// a wide picture makes a great many region calls or a few huge ones.
inline std::vector<Region> draw_regions(int32_t width, int32_t height) {
    constexpr int64_t least = int64_t(1) << 17, most = int64_t(1) << 21;
    const int64_t w = width;
    const int64_t rows = std::max<int64_t>(1, std::min(std::max<int64_t>(64, least / w), most / w));
    const int64_t columns = std::min(w, most);
    std::vector<Region> out;
    for (int64_t y = 0; y < height; y += rows)
        for (int64_t x = 0; x < w; x += columns)
            out.push_back(Region{int32_t(x), int32_t(y), int32_t(std::min(columns, w - x)),
                                 int32_t(std::min<int64_t>(rows, height - y))});
    return out;
}

}  // namespace treemap

#endif
