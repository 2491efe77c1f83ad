// SPDX-License-Identifier: MIT
// The colours of the tamrix-treemap tool: a fixed table of kinds of file
// (images, source code, archives, ...), each a hue and its extensions shades
// of it, so that an entry's colour depends on its name alone and means the
// same in every picture; and the colour key of a tree: its kinds, their
// extensions and shares.
#ifndef TAMRIX_TREEMAP_PALETTE_H
#define TAMRIX_TREEMAP_PALETTE_H

#include <stdint.h>

#include <string>
#include <string_view>
#include <vector>

#include "tree.h"

namespace treemap {

struct Color {
    uint8_t r, g, b;
    bool operator==(const Color &o) const { return r == o.r && g == o.g && b == o.b; }
    bool operator!=(const Color &o) const { return !(*this == o); }
};

// A kind of file: what the key calls it and the hue of its extensions.
struct FileKind {
    const char *name;
    Color color;
};

// Every kind, in the order of the table (docs/treemap.md shows it); the
// last two are the neutral ones: extensions the table does not know, and
// names with no extension.
const std::vector<FileKind> &file_kinds();
extern const int UNKNOWN_KIND, NO_EXTENSION_KIND;

// The extensions the table lists for kind `k`, in the order of their shades.
std::vector<std::string> kind_extensions(int k);

// The colour of folded files in the report (many small files drawn as one).
inline constexpr Color OTHER_COLOR = {150, 150, 150};

// The lower-case extension of a file name: the part after its last dot that
// is not all digits, so that libfoo.so.13 is "so" and x.tar.gz "gz" ("" for
// none; a leading dot does not start an extension).
std::string extension_of(std::string_view file_name);

// What the key counts a file under, by its name: a whole name the table
// knows (in lower case: "makefile"), or else its extension ("" for none);
// with the kind and colour that go with it.
struct NameKey {
    std::string key;
    int kind;
    Color color;
};
NameKey name_key(std::string_view file_name);

// The kind of a file by its name: its extension's, or for a name without
// one that the table knows whole (Makefile, README), that name's.
int kind_of(std::string_view file_name);

// The colour of a file by its name alone: its extension's shade of its
// kind's hue; an extension the table does not know gets one of a few greys
// chosen by the extension itself, so it too keeps its colour everywhere.
Color file_color(std::string_view file_name);

// One extension's part of a tree.
struct ExtensionShare {
    std::string extension;  // lower case; "" for files without one
    Color color;
    uint64_t files = 0;
    uint64_t bytes = 0;   // saturating
    uint64_t weight = 0;  // what the share is of
};

// One kind's part of a tree, with its extensions by weight.
struct PaletteEntry {
    int kind = 0;
    Color color;  // the kind's hue
    uint64_t files = 0;
    uint64_t bytes = 0;
    uint64_t weight = 0;
    std::vector<ExtensionShare> extensions;
};

// How many of a kind's extensions the key names one by one; the table sums
// the rest in one row.
inline constexpr size_t KEY_EXTENSIONS = 8;

// The colour key of a tree: the kinds of its files ranked by weight.
class Palette {
   public:
    // The names are read on up to `threads` threads, each file's once.
    Palette(const Tree &tree, const std::vector<uint64_t> &weight, unsigned threads = 1);
    Color color_for(std::string_view file_name) const { return file_color(file_name); }
    // The key of the file `node` of `tree`, as name_key gives it, read when
    // the palette was made; null if it was not made of `tree`.
    const NameKey *key_of(const Tree &tree, uint32_t node) const {
        return key_index_.size() == tree.size() ? &keys_[key_index_[node]] : nullptr;
    }
    // Its colour, as color_for gives it.
    Color color_of(const Tree &tree, uint32_t node) const {
        const NameKey *k = key_of(tree, node);
        return k ? k->color : color_for(tree.name(node));
    }
    const std::vector<PaletteEntry> &entries() const { return entries_; }
    uint64_t total_weight() const { return total_; }

   private:
    std::vector<PaletteEntry> entries_;
    uint64_t total_ = 0;
    std::vector<NameKey> keys_;        // every key, kind and colour once
    std::vector<uint32_t> key_index_;  // each file's in keys_, by node
};

// "#rrggbb".
std::string hex_color(const Color &c);
// What the key calls a kind: "images", "(other)" or "(none)".
std::string kind_label(int kind);
// What it calls an extension: itself, or "(none)".
std::string extension_label(const std::string &extension);
// A share of the palette's weight, such as "45.1%".
std::string share_text(uint64_t weight, uint64_t total);

}  // namespace treemap

#endif
