// SPDX-License-Identifier: MIT
// The colour key of the tamrix-treemap tool: which colour stands for which
// extension, as a table for standard output and as a strip of real text
// along the bottom of the picture.
#ifndef TAMRIX_TREEMAP_LEGEND_H
#define TAMRIX_TREEMAP_LEGEND_H

#include <stdint.h>

#include <string>
#include <vector>

#include "canvas.h"
#include "layout.h"

namespace treemap {

// "#rrggbb".
std::string hex_color(const Color &c);
// What a palette entry is called: its extension, "(none)" or "(other)".
std::string entry_label(const PaletteEntry &e);
// Its share of the palette's weight, such as "45.1%".
std::string share_text(const PaletteEntry &e, uint64_t total);

// One line for each colour: extension, colour, files, bytes, share.
std::string legend_table(const Palette &palette);

// Whether this build can draw the strip (it needs FreeType and a font).
bool legend_strip_supported();

class LegendStrip {
   public:
    // Lays the key out for a picture of `width` x `height`; the strip takes
    // the bottom rows of it. False, with `error` set, when this build cannot
    // draw text or the picture is too small to hold the key.
    bool prepare(const Palette &palette, int32_t width, int32_t height, std::string &error);
    int32_t height() const { return height_; }
    // Draws the strip over the bottom rows of `canvas`.
    void draw(Canvas &canvas) const;

   private:
    struct Item {
        Color color;
        std::string text;
        int32_t x, y;  // top left of the swatch
    };
    std::vector<Item> items_;
    int32_t height_ = 0, font_px_ = 0, line_ = 0;
};

}  // namespace treemap

#endif
