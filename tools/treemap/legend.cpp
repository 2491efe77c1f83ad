// SPDX-License-Identifier: MIT
#include "legend.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "quote.h"
#include "scene.h"
#include "sizes.h"
#include "tamrix_renderer.h"

namespace treemap {

// Turns a palette into its colour key in two forms: an aligned text table, and a strip painted
// over the bottom rows of a finished picture. The table is built as rows of strings first, because
// a column's width is known once its last cell is. The strip works in two steps that share its
// members: prepare() loads the font, wraps the entries into rows and fixes their positions in
// picture coordinates, then draw() paints background, swatches and text from them. So draw() needs
// a successful prepare() for a picture of the same size. Builds without TAMRIX_TREEMAP_FONT keep
// the table, but their prepare() fails with a message.
std::string legend_table(const Palette &palette, SizeUnits units) {
    constexpr int COLUMNS = 6;
    struct Row {
        std::string cells[COLUMNS];
    };
    std::vector<Row> rows;
    rows.push_back(Row{{"kind", "extension", "colour", "files", "size", "share"}});
    const uint64_t total = palette.total_weight();
    for (const PaletteEntry &p : palette.entries()) {
        // A kind's commonest extensions one a row, the rest summed in one.
        size_t shown = 0;
        // Bytes and weight are summed apart: the size column shows bytes, while the share is
        // worked out from weight.
        ExtensionShare rest;
        for (const ExtensionShare &e : p.extensions) {
            // A kind with KEY_EXTENSIONS + 1 extensions lists them all, as a row summing a single
            // one would save no space. With one more, the last two are summed.
            if (shown == KEY_EXTENSIONS && p.extensions.size() > KEY_EXTENSIONS + 1) {
                rest.files += e.files;
                rest.bytes = add_saturating(rest.bytes, e.bytes);
                rest.weight = add_saturating(rest.weight, e.weight);
                continue;
            }
            ++shown;
            // Extensions are parts of file names: quoted, so that each stays
            // on its line and none can reach the terminal as a control
            // sequence.
            rows.push_back(
                Row{{kind_label(p.kind),
                     e.extension.empty() ? extension_label(e.extension) : quote(e.extension),
                     hex_color(e.color), std::to_string(e.files), short_size(e.bytes, units),
                     share_text(e.weight, total)}});
        }
        if (rest.files > 0)
            rows.push_back(
                Row{{kind_label(p.kind), "+" + std::to_string(p.extensions.size() - shown),
                     hex_color(p.color), std::to_string(rest.files), short_size(rest.bytes, units),
                     share_text(rest.weight, total)}});
    }
    size_t width[COLUMNS] = {0};
    for (const Row &r : rows)
        for (int c = 0; c < COLUMNS; ++c) width[c] = std::max(width[c], text_width(r.cells[c]));
    std::string out;
    for (const Row &r : rows) {
        std::string line;
        for (int c = 0; c < COLUMNS; ++c) {
            const std::string &cell = r.cells[c];
            // Measured with text_width, as the widths were, so the subtraction cannot wrap below
            // zero.
            const std::string pad(width[c] - text_width(cell), ' ');
            if (c > 0) line += "  ";
            line += c < 3 ? cell + pad : pad + cell;  // text left, numbers right
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out += line + "\n";
    }
    return out;
}

#ifdef TAMRIX_TREEMAP_FONT

namespace {

// How many of a kind's extensions the strip names.
constexpr size_t STRIP_EXTENSIONS = 3;

// The renderer's background, stored blue, green, red like every pixel.
constexpr uint8_t BACKGROUND[4] = {0x2E, 0x1A, 0x1A, 0xFF};

// A kind, its commonest extensions and its share: "images png svg 12.0%".
std::string strip_text(const PaletteEntry &e, uint64_t total) {
    std::string text = kind_label(e.kind);
    // An empty extension still uses up one of the places, so fewer names may appear.
    for (size_t k = 0; k < e.extensions.size() && k < STRIP_EXTENSIONS; ++k)
        if (!e.extensions[k].extension.empty()) text += " " + e.extensions[k].extension;
    return text + " " + share_text(e.weight, total);
}

}  // namespace

bool LegendStrip::prepare(const Palette &palette, int32_t width, int32_t height,
                          std::string &error) {
    std::vector<Entry> entries;
    for (const PaletteEntry &e : palette.entries())
        entries.push_back(Entry{e.color, strip_text(e, palette.total_weight())});
    return prepare(entries, width, height, error);
}

bool LegendStrip::prepare(const std::vector<Entry> &entries, int32_t width, int32_t height,
                          std::string &error) {
    items_.clear();
    // A height of 1080 gives 20 px text, 30 px lines, a padding of 10 and a gap of 20.
    font_px_ = std::clamp(height / 54, 10, 72);
    line_ = font_px_ * 3 / 2;
    const int32_t pad = font_px_ / 2, gap = font_px_;
    font_ = std::make_unique<Typeface>();
    if (!font_->load(font_px_, error)) {
        font_.reset();
        return false;
    }
    int32_t x = pad, row = 0;
    for (const Entry &e : entries) {
        Item it;
        it.color = e.color;
        it.text = e.text;
        const int32_t w = font_px_ + font_px_ / 3 + font_->width(shown_text(it.text));
        // The first item of a row never wraps, so one wider than the picture gets a row to itself
        // instead of leaving an empty one.
        if (x > pad && x + w > width - pad) x = pad, ++row;
        it.x = x;
        // Holds the row number for now; the pixel position depends on the strip's height, which
        // needs the final row count.
        it.y = row;
        items_.push_back(it);
        x += w + gap;
    }
    const int32_t rows = items_.empty() ? 1 : row + 1;
    height_ = rows * line_ + 2 * pad;
    // The key may take at most a third of the picture's height.
    if (height_ * 3 > height || width < 4 * font_px_) {
        error = "a " + std::to_string(width) + "x" + std::to_string(height) +
                " picture is too small for --legend=picture";
        height_ = 0;
        return false;
    }
    // At height 1080 with two rows the strip is 80 high, so the swatches start at y 1015 and 1045,
    // each centred in its 30 px line.
    for (Item &it : items_) it.y = height - height_ + pad + it.y * line_ + (line_ - font_px_) / 2;
    return true;
}

bool LegendStrip::draw(Canvas &canvas, std::string &error) const {
    const int32_t top = canvas.height - height_;
    for (int32_t y = top; y < canvas.height; ++y)
        for (int32_t x = 0; x < canvas.width; ++x)
            memcpy(canvas.row(y) + size_t(x) * 4, BACKGROUND, 4);
    // Each swatch is a small cushion, drawn by the renderer like the tiles.
    std::vector<tamrix_tile> swatches;
    for (const Item &it : items_)
        swatches.push_back(make_tile(
            Rect{double(it.x), double(it.y), double(it.x + font_px_), double(it.y + font_px_)}, 0.5,
            it.color));
    // Swatch positions are those of the whole picture, so the full canvas is passed, with the
    // strip as the region to render.
    if (!tamrix_render_overlay_region(swatches.data(), int32_t(swatches.size()), nullptr, 0,
                                      canvas.width, canvas.height, 0.2, 0, canvas.pixels.get(),
                                      canvas.bytes(), 0, top, canvas.width, height_)) {
        error = "the renderer refused the legend's swatches";
        return false;
    }
    // Capitals (about 0.73 of the size in this font) centred on the swatch.
    const PixelBox strip{0, top, canvas.width, canvas.height};
    const Color ink{0xE8, 0xE8, 0xE8};
    // The text offset must equal the one prepare() counted into each item's width, or items would
    // overlap or drift apart.
    for (const Item &it : items_)
        font_->draw(canvas, shown_text(it.text), it.x + font_px_ + font_px_ / 3,
                    it.y + font_px_ * 87 / 100, strip, ink);
    return true;
}

#else

bool LegendStrip::prepare(const std::vector<Entry> &, int32_t, int32_t, std::string &error) {
    error =
        "this build of tamrix-treemap has no --legend=picture (it was built without FreeType "
        "or the DejaVu font)";
    return false;
}

// Forwards to the other overload, so both report the same error.
bool LegendStrip::prepare(const Palette &, int32_t w, int32_t h, std::string &error) {
    return prepare(std::vector<Entry>{}, w, h, error);
}

bool LegendStrip::draw(Canvas &, std::string &) const {
    return true;
}

#endif

LegendStrip::LegendStrip() = default;
// A move hands over the loaded font and leaves the source without one, so the source must be
// prepared again before it draws.
LegendStrip::LegendStrip(LegendStrip &&) noexcept = default;
LegendStrip &LegendStrip::operator=(LegendStrip &&) noexcept = default;
LegendStrip::~LegendStrip() = default;

}  // namespace treemap
