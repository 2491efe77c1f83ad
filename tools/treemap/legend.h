// SPDX-License-Identifier: MIT
// The colour key of the tamrix-treemap tool: which colour stands for which
// kind of file and extension, as a table for standard output and as a strip of real text
// along the bottom of the picture.
#ifndef TAMRIX_TREEMAP_LEGEND_H
#define TAMRIX_TREEMAP_LEGEND_H

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "canvas.h"
#include "palette.h"
#include "sizes.h"
#include "text.h"

namespace treemap {

// One line for each extension, the kinds by weight and their extensions
// within: kind, extension, colour, files, size (in `units`), share.
std::string legend_table(const Palette &palette, SizeUnits units);

class LegendStrip {
   public:
    LegendStrip();
    LegendStrip(LegendStrip &&) noexcept;
    LegendStrip &operator=(LegendStrip &&) noexcept;
    ~LegendStrip();

    // Lays the key out for a picture of `width` x `height`; the strip takes
    // the bottom rows of it. False, with `error` set, when this build cannot
    // draw text or the picture is too small to hold the key.
    bool prepare(const Palette &palette, int32_t width, int32_t height, std::string &error);
    // The same for a key of other colours (the bands of --colour=age or
    // change): each a colour and its text.
    struct Entry {
        Color color;
        std::string text;
    };
    bool prepare(const std::vector<Entry> &entries, int32_t width, int32_t height,
                 std::string &error);
    int32_t height() const { return height_; }
    // Draws the prepared strip over the bottom rows of `canvas`, which has
    // the size it was prepared for. False, with `error` set, when the
    // renderer refuses the swatches.
    bool draw(Canvas &canvas, std::string &error) const;

   private:
    struct Item {
        Color color;
        std::string text;
        int32_t x, y;  // top left of the swatch
    };
    std::unique_ptr<Typeface> font_;  // loaded once by prepare()
    std::vector<Item> items_;
    int32_t height_ = 0, font_px_ = 0, line_ = 0;
};

}  // namespace treemap

#endif
