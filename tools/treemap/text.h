// SPDX-License-Identifier: MIT
// Text on the tamrix-treemap tool's pictures: DejaVu Sans through FreeType,
// anti-aliased, each glyph rendered once per size and kept, names read as
// UTF-8 (a byte that is not shown as U+FFFD), cut with an ellipsis where
// they do not fit, and blended over the canvas inside a clip rectangle.
#ifndef TAMRIX_TREEMAP_TEXT_H
#define TAMRIX_TREEMAP_TEXT_H

#include <stdint.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "canvas.h"
#include "palette.h"

namespace treemap {

// Whether this build draws text (it was built with FreeType and the font).
bool text_supported();

// The code points of a name as it is shown: UTF-8 decoded, each byte that
// starts no valid sequence and each control character as U+FFFD.
std::u32string shown_text(std::string_view bytes);

inline constexpr char32_t ELLIPSIS = U'\u2026';

// A whole-pixel rectangle [x0, x1) x [y0, y1).
struct PixelBox {
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    int32_t width() const { return x1 - x0; }
    int32_t height() const { return y1 - y0; }
    bool empty() const { return x1 <= x0 || y1 <= y0; }
};

class Typeface {
   public:
    Typeface();
    Typeface(Typeface &&) noexcept;
    Typeface &operator=(Typeface &&) noexcept;
    ~Typeface();

    // Loads the font at `px` pixels (the em); false, with `error` set, when
    // the build has none or it cannot be read.
    bool load(int32_t px, std::string &error);
    int32_t size() const { return px_; }
    // Above and below the baseline, in whole pixels, for the whole font.
    int32_t ascent() const { return ascent_; }
    int32_t descent() const { return descent_; }

    // The advance of `text` in pixels.
    int32_t width(std::u32string_view text);
    // `text` as it fits in `room` pixels: whole, or its longest start of
    // whole characters with an ellipsis; empty when not even the first
    // character and the ellipsis fit.
    std::u32string fit(std::u32string_view text, int32_t room);

    // The pixels `text` covers with its baseline at (x, baseline): the
    // union of its glyphs' bitmaps (empty for blank text).
    PixelBox extent(std::u32string_view text, int32_t x, int32_t baseline);

    // Blends `text` in `ink` over the canvas, its pen starting at x on
    // `baseline`, touching no pixel outside `clip`. With `halo`, first lays
    // a ring of that colour one pixel wide around every glyph, so that the
    // text reads on any background.
    void draw(Canvas &canvas, std::u32string_view text, int32_t x, int32_t baseline,
              const PixelBox &clip, Color ink, const Color *halo = nullptr);

   private:
    struct Glyph {
        int32_t left = 0, top = 0, width = 0, rows = 0, advance = 0;
        std::vector<uint8_t> alpha;  // rows x width coverage
        std::vector<uint8_t> ring;   // (rows + 2) x (width + 2): coverage grown by a pixel
    };
    const Glyph &glyph(char32_t cp);

    struct Face;
    std::unique_ptr<Face> face_;
    int32_t px_ = 0, ascent_ = 0, descent_ = 0;
};

}  // namespace treemap

#endif
