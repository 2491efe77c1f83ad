// SPDX-License-Identifier: MIT
#include "text.h"

#include <algorithm>
#include <unordered_map>

#ifdef TAMRIX_TREEMAP_FONT
#include <ft2build.h>
#include FT_FREETYPE_H
#endif

#include "quote.h"

namespace treemap {

// Turns names into pixels on a canvas. shown_text makes code points of bytes; a Typeface on which
// load() succeeded then measures them (width, extent), cuts them to a width (fit) and blends them
// (draw). Those four go through glyph(), which renders a code point at its first use and keeps it
// in the Face's map, so even measuring can fill the cache and needs the loaded face. Built without
// TAMRIX_TREEMAP_FONT, load() fails and glyph() hands out one blank glyph.
std::u32string shown_text(std::string_view bytes) {
    std::u32string out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size();) {
        uint32_t cp = 0;
        const size_t n = utf8_sequence(bytes, i, cp);
        // DEL and the controls U+0080 to U+009F count as well as those below a space. Such a
        // sequence is replaced as a whole: the two bytes C2 85 give one U+FFFD, not two.
        const bool control = n != 0 && (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F));
        out.push_back(n == 0 || control ? U'\uFFFD' : char32_t(cp));
        // An invalid byte has length 0 and still moves one on, or the loop would not end: 'a', FF,
        // 'b' gives three code points with U+FFFD in the middle.
        i += n ? n : 1;
    }
    return out;
}

#ifdef TAMRIX_TREEMAP_FONT

struct Typeface::Face {
    FT_Library lib = nullptr;
    FT_Face face = nullptr;
    // Every glyph rendered once, by code point; node-based, so references
    // handed out stay valid as it grows.
    std::unordered_map<char32_t, Glyph> glyphs;
    // The face goes first: closing the library frees the faces still open in it, and face would
    // then be released twice.
    ~Face() {
        if (face) FT_Done_Face(face);
        if (lib) FT_Done_FreeType(lib);
    }
};

bool text_supported() {
    return true;
}

// Everything is built in a local Face and moved into face_ at the end, so a failure at any step
// leaves an already loaded font, its size and its glyphs as they were. A success replaces them,
// and with them the glyphs cached at the old size.
bool Typeface::load(int32_t px, std::string &error) {
    auto face = std::make_unique<Face>();
    if (FT_Init_FreeType(&face->lib) != 0) {
        face->lib = nullptr;
        error = "cannot start FreeType";
        return false;
    }
    if (FT_New_Face(face->lib, TAMRIX_TREEMAP_FONT, 0, &face->face) != 0) {
        face->face = nullptr;
        error = "cannot load the font '" TAMRIX_TREEMAP_FONT "'";
        return false;
    }
    if (FT_Set_Pixel_Sizes(face->face, 0, FT_UInt(px)) != 0) {
        error = "cannot size the font '" TAMRIX_TREEMAP_FONT "' to " + std::to_string(px) + " px";
        return false;
    }
    const FT_Size_Metrics &m = face->face->size->metrics;
    // FreeType gives these in 1/64 pixel. Adding 63 before the shift rounds up, so a part of a
    // pixel gets a whole row: 705/64 (11.02) becomes 12. The descender is negative below the
    // baseline and is turned into a positive height.
    ascent_ = int32_t((m.ascender + 63) >> 6);
    descent_ = int32_t((-m.descender + 63) >> 6);
    px_ = px;
    face_ = std::move(face);
    return true;
}

const Typeface::Glyph &Typeface::glyph(char32_t cp) {
    auto found = face_->glyphs.find(cp);
    if (found != face_->glyphs.end()) return found->second;
    // A glyph that fails to load stays blank with an advance of 0, and is cached like the others,
    // so it is not tried again.
    Glyph g;
    // Light hinting keeps the shapes and snaps them to the pixel rows.
    if (FT_Load_Char(face_->face, FT_ULong(cp), FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT) == 0) {
        const FT_GlyphSlot s = face_->face->glyph;
        const FT_Bitmap &bm = s->bitmap;
        g.left = s->bitmap_left;
        g.top = s->bitmap_top;
        // Rounded to the nearest pixel, so the pen stays on whole pixels: 600/64 (9.375) becomes
        // (600 + 32) >> 6 = 9.
        g.advance = int32_t((s->advance.x + 32) >> 6);
        if (bm.pixel_mode == FT_PIXEL_MODE_GRAY) {
            g.width = int32_t(bm.width);
            g.rows = int32_t(bm.rows);
            g.alpha.resize(size_t(g.width) * size_t(g.rows));
            // Rows are copied one by one because the bitmap's pitch, the step between its rows,
            // can differ from its width, while alpha is packed without gaps.
            for (int32_t r = 0; r < g.rows; ++r)
                std::copy_n(bm.buffer + ptrdiff_t(r) * bm.pitch, g.width,
                            g.alpha.begin() + ptrdiff_t(r) * g.width);
        }
    }
    // The halo: each pixel takes the most coverage within one pixel of it.
    const int32_t rw = g.width + 2, rr = g.rows + 2;
    g.ring.assign(size_t(rw) * size_t(rr), 0);
    // Ring pixel (1, 1) lies on glyph pixel (0, 0). Glyph pixel (r, c) therefore reaches rows r to
    // r + 2 and columns c to c + 2 of the ring, which is itself and its eight neighbours.
    for (int32_t r = 0; r < g.rows; ++r)
        for (int32_t c = 0; c < g.width; ++c) {
            const uint8_t a = g.alpha[size_t(r) * size_t(g.width) + size_t(c)];
            for (int32_t dr = 0; dr < 3; ++dr)
                for (int32_t dc = 0; dc < 3; ++dc) {
                    uint8_t &to = g.ring[size_t(r + dr) * size_t(rw) + size_t(c + dc)];
                    to = std::max(to, a);
                }
        }
    return face_->glyphs.emplace(cp, std::move(g)).first->second;
}

#else

// Empty, but it must be a complete type for the unique_ptr in Typeface to be destroyed.
struct Typeface::Face {};

bool text_supported() {
    return false;
}

bool Typeface::load(int32_t, std::string &error) {
    error =
        "this build of tamrix-treemap draws no text (it was built without FreeType or the "
        "DejaVu font)";
    return false;
}

// With an advance of 0 for every code point, width() is 0 and fit() returns text unchanged in any
// room of 0 or more.
const Typeface::Glyph &Typeface::glyph(char32_t) {
    static const Glyph none;
    return none;
}

#endif

int32_t Typeface::width(std::u32string_view text) {
    int32_t w = 0;
    for (char32_t cp : text) w += glyph(cp).advance;
    return w;
}

// Adds up advances until the next character plus the ellipsis would pass `room`. With advances of
// 10, an ellipsis of 10 and a room of 35, five characters become two and the ellipsis (30).
std::u32string Typeface::fit(std::u32string_view text, int32_t room) {
    if (width(text) <= room) return std::u32string(text);
    const int32_t ellipsis = glyph(ELLIPSIS).advance;
    int32_t w = 0;
    size_t n = 0;
    while (n < text.size() && w + glyph(text[n]).advance + ellipsis <= room)
        w += glyph(text[n++]).advance;
    // A space before the ellipsis says nothing; a name cut to nothing is
    // not shown.
    while (n > 0 && text[n - 1] == U' ') --n;
    if (n == 0) return {};
    std::u32string out(text.substr(0, n));
    out.push_back(ELLIPSIS);
    return out;
}

PixelBox Typeface::extent(std::u32string_view text, int32_t x, int32_t baseline) {
    // Starts inside out, so that the first glyph with pixels sets all four sides. If none has any,
    // x0 stays above x1 and an empty box is returned instead.
    PixelBox box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (char32_t cp : text) {
        const Glyph &g = glyph(cp);
        if (g.width > 0 && g.rows > 0) {
            box.x0 = std::min(box.x0, x + g.left);
            box.y0 = std::min(box.y0, baseline - g.top);
            box.x1 = std::max(box.x1, x + g.left + g.width);
            box.y1 = std::max(box.y1, baseline - g.top + g.rows);
        }
        x += g.advance;
    }
    return box.x0 > box.x1 ? PixelBox{} : box;
}

namespace {

// Blends `c` over the pixel by coverage `a` (0 to 255), stored blue, green,
// red.
inline void blend(uint8_t *p, Color c, unsigned a) {
    // The two weights add up to 255, and 127 rounds to the nearest: 100 under 200 at coverage 128
    // gives (100 * 127 + 200 * 128 + 127) / 255 = 150. The fourth byte of the pixel is left alone.
    const unsigned b = 255 - a;
    p[0] = uint8_t((p[0] * b + c.b * a + 127) / 255);
    p[1] = uint8_t((p[1] * b + c.g * a + 127) / 255);
    p[2] = uint8_t((p[2] * b + c.r * a + 127) / 255);
}

}  // namespace

void Typeface::draw(Canvas &canvas, std::u32string_view text, int32_t x, int32_t baseline,
                    const PixelBox &clip, Color ink, const Color *halo) {
    // Clipping to the canvas as well as to `clip` is what keeps row() and the column offsets below
    // within the pixels, whatever the pen position.
    const PixelBox in{std::max(clip.x0, 0), std::max(clip.y0, 0), std::min(clip.x1, canvas.width),
                      std::min(clip.y1, canvas.height)};
    if (in.empty()) return;
    // One pass for the halo under every glyph, then one for the ink, so
    // that no glyph's halo covers its neighbour's ink.
    for (int pass = halo ? 0 : 1; pass < 2; ++pass) {
        int32_t pen = x;
        for (char32_t cp : text) {
            const Glyph &g = glyph(cp);
            const bool ring = pass == 0;
            const int32_t w = ring ? g.width + 2 : g.width, rows = ring ? g.rows + 2 : g.rows;
            const int32_t gx = pen + g.left - (ring ? 1 : 0),
                          gy = baseline - g.top - (ring ? 1 : 0);
            const std::vector<uint8_t> &alpha = ring ? g.ring : g.alpha;
            // The clip in the glyph's own rows and columns: with in.y0 = 5 and gy = 3 the first
            // row drawn is 2. A glyph wholly outside gives an empty range.
            const int32_t r0 = std::max(0, in.y0 - gy), r1 = std::min(rows, in.y1 - gy);
            const int32_t c0 = std::max(0, in.x0 - gx), c1 = std::min(w, in.x1 - gx);
            for (int32_t r = r0; r < r1; ++r) {
                uint8_t *row = canvas.row(gy + r);
                for (int32_t c = c0; c < c1; ++c) {
                    const unsigned a = alpha[size_t(r) * size_t(w) + size_t(c)];
                    if (a) blend(row + size_t(gx + c) * 4, ring ? *halo : ink, a);
                }
            }
            pen += g.advance;
        }
    }
}

// Defaulted here and not in the header, where Face is incomplete and the unique_ptr could not
// delete it.
Typeface::Typeface() = default;
Typeface::Typeface(Typeface &&) noexcept = default;
Typeface &Typeface::operator=(Typeface &&) noexcept = default;
Typeface::~Typeface() = default;

}  // namespace treemap
