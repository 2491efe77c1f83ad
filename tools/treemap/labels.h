// SPDX-License-Identifier: MIT
// Names on the tamrix-treemap tool's pictures: each directory's name (and
// size, where it fits) in the band the layout keeps at its top, and the
// name of each file whose tile holds a line of text; every label cut to
// its box, in dark or light ink by the pixels beneath it, with a halo
// where neither reads.
#ifndef TAMRIX_TREEMAP_LABELS_H
#define TAMRIX_TREEMAP_LABELS_H

#include <stdint.h>

#include <string>
#include <vector>

#include "canvas.h"
#include "scene.h"
#include "sizes.h"
#include "text.h"
#include "tree.h"

namespace treemap {

// The size of the labels' text for a picture: 12 px at 1920x1080, growing
// more slowly than the picture.
int32_t label_font_size(int32_t width, int32_t height);

// The band a directory's name takes for text of `font_px`: one and a half
// times the size, which holds the font's whole height with room above and
// below. The report's page keeps the same bands, from the same rule.
int32_t label_band(int32_t font_px);

// Contrast of two colours as WCAG defines it: 1 to 21.
double contrast_ratio(Color a, Color b);

inline constexpr Color DARK_INK = {16, 16, 16};
inline constexpr Color LIGHT_INK = {248, 248, 248};
// Below this contrast against a pixel beneath it, a label gets a halo.
inline constexpr double MIN_CONTRAST = 4.5;

// One label as placed and drawn.
struct Label {
    uint32_t node = 0;
    PixelBox box;         // the box the layout gave it
    std::u32string text;  // as drawn: whole, or cut with an ellipsis
    int32_t x = 0, baseline = 0;
    PixelBox extent;  // the pixels its glyphs cover, inside box
    Color ink = DARK_INK;
    bool halo = false;  // with a ring of the other ink around its glyphs
};

class Labeller {
   public:
    // Loads the font at `font_px`; false, with `error` set, when the build
    // draws no text.
    bool prepare(int32_t font_px, std::string &error);
    int32_t band() const { return band_; }
    int32_t font_size() const { return face_.size(); }

    // The labels of the boxes the layout gave, of files too or of
    // directories alone; sizes of directories in `units`. A name that does
    // not fit its box even cut to one character and an ellipsis is left
    // out.
    std::vector<Label> place(const Tree &tree, const std::vector<LabelBox> &boxes, bool files_too,
                             SizeUnits units);

    // Chooses each label's ink from the pixels beneath it, then draws it;
    // no pixel outside a label's box is touched.
    void draw(Canvas &canvas, std::vector<Label> &labels);

   private:
    Typeface face_;
    int32_t band_ = 0, pad_ = 0;
};

}  // namespace treemap

#endif
