// SPDX-License-Identifier: MIT
// The colours of the tamrix-treemap tool: one per extension for the
// extensions that hold the most, a shared grey for the rest, and how the
// colour key names and counts them.
#ifndef TAMRIX_TREEMAP_PALETTE_H
#define TAMRIX_TREEMAP_PALETTE_H

#include <stdint.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tree.h"

namespace treemap {

struct Color {
    uint8_t r, g, b;
};

// The shared colour of the extensions that get none of their own.
inline constexpr Color OTHER_COLOR = {150, 150, 150};

// The lower-case extension of a file name: the part after its last dot that
// is not all digits, so that libfoo.so.13 is "so" and x.tar.gz "gz" ("" for
// none; a leading dot does not start an extension).
std::string extension_of(std::string_view file_name);

// One colour of the palette and what it stands for.
struct PaletteEntry {
    std::string extension;  // lower case; "" for files without one
    Color color;
    uint64_t files = 0;
    uint64_t bytes = 0;   // saturating
    uint64_t weight = 0;  // what the share is of
    bool other = false;   // the shared colour of all the extensions left
};

// Palette of file colours by extension: the extensions holding the most
// weight get distinct colours, the rest share a neutral one.
class Palette {
   public:
    Palette(const Tree &tree, const std::vector<uint64_t> &weight);
    Color color_for(std::string_view file_name) const;
    // Ranked by weight, the shared colour last when any extension has it.
    const std::vector<PaletteEntry> &entries() const { return entries_; }
    uint64_t total_weight() const { return total_; }

   private:
    std::vector<std::pair<std::string, Color>> table_;  // sorted by extension
    std::vector<PaletteEntry> entries_;
    uint64_t total_ = 0;
};

// "#rrggbb".
std::string hex_color(const Color &c);
// What a palette entry is called: its extension, "(none)" or "(other)".
std::string entry_label(const PaletteEntry &e);
// Its share of the palette's weight, such as "45.1%".
std::string share_text(const PaletteEntry &e, uint64_t total);

}  // namespace treemap

#endif
