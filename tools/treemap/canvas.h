// SPDX-License-Identifier: MIT
// The picture the tamrix-treemap tool draws into: 4 bytes per pixel in the
// order blue, green, red and a fourth byte that is not stored.
#ifndef TAMRIX_TREEMAP_CANVAS_H
#define TAMRIX_TREEMAP_CANVAS_H

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <new>
#include <string>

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

}  // namespace treemap

#endif
