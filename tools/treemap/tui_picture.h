// SPDX-License-Identifier: MIT
// What the terminal browser shows, apart from the terminal: the entries of
// the directory in view in the order asked for, and its picture, the
// cushion treemap laid out and drawn by the libraries at the terminal's own
// size (two pixels a character cell, one above the other), with the escape
// sequences that show it in upper-half-block characters.
#ifndef TAMRIX_TREEMAP_TUI_PICTURE_H
#define TAMRIX_TREEMAP_TUI_PICTURE_H

#include <stdint.h>

#include <string>
#include <vector>

#include "palette.h"
#include "tamrix_layout.h"
#include "tree.h"

namespace treemap {

enum class SortBy { size, name, files, mtime };

struct ListOrder {
    SortBy by = SortBy::size;
    bool reversed = false;
    bool dirs_first = false;
    bool other_measure = false;  // sizes in the tree's other measure (`a`)
};

// The entries of directory `dir` in `order`: each key in its natural
// direction (largest, most, newest first; names A to Z), names breaking
// ties, the whole order turned round when reversed. `files` is
// file_counts(tree).
std::vector<uint32_t> sorted_entries(const Tree &tree, const std::vector<uint32_t> &files,
                                     uint32_t dir, const ListOrder &order);

struct Picture {
    int32_t width = 0, height = 0;  // pixels; the height is twice the cell rows
    std::vector<uint8_t> pixels;    // blue, green, red, unused
    // Where each child of the directory drawn lies, for those drawn.
    std::vector<std::pair<uint32_t, tamrix_layout_rect>> children;
    const tamrix_layout_rect *place_of(uint32_t node) const;
};

// What sizes the directory's entries by: their size, or the tree's other
// measure (the browser's `a`); a directory whose entries weigh nothing
// is laid out by its files instead.
struct PictureOptions {
    bool other_measure = false;
    double ambient = 0.2;
};

// Draws directory `dir` of `tree` over width x height pixels, without
// frames. Only what can show at that size is laid out: a directory too
// small to show its entries is one tile, and a directory's entries too
// small for a pixel share one tile, each in the colour of its largest file.
// So the work grows with the pixels, not with the entries below `dir`.
// `files` is file_counts(tree).
void draw_directory(const Tree &tree, const Palette &palette, const std::vector<uint32_t> &files,
                    uint32_t dir, int32_t width, int32_t height, const PictureOptions &options,
                    Picture &out);

enum class CellColors { direct, palette256 };

// The index of the 256-colour palette (its 6x6x6 cube and grey ramp)
// nearest to `c`.
int nearest_256(Color c);

// The picture as cells from the terminal's row `top` and column `left`
// (0-based): each an upper-half block, the upper pixel its foreground and
// the lower its background; `mark`, when not null, outlined in white.
// Cells whose colours equal those in `shown` (one per cell, updated) are
// skipped: give an empty vector to draw all.
std::string picture_cells(const Picture &picture, int top, int left, CellColors colors,
                          const tamrix_layout_rect *mark, std::vector<uint64_t> &shown);

}  // namespace treemap

#endif
