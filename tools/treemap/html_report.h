// SPDX-License-Identifier: MIT
// The interactive HTML report of the tamrix-treemap tool: one file that
// holds the whole scanned tree and the library (renderer and layout) as a
// WebAssembly module, and draws any directory of the tree in the page with
// the bytes the command line draws for it. It loads nothing from anywhere.
#ifndef TAMRIX_TREEMAP_HTML_REPORT_H
#define TAMRIX_TREEMAP_HTML_REPORT_H

#include <stdint.h>

#include <string>
#include <string_view>
#include <vector>

#include "palette.h"
#include "scene.h"
#include "sizes.h"
#include "tree.h"

namespace treemap {

// A directory with more entries than this shows its smallest files as one.
constexpr uint32_t DEFAULT_HTML_MAX_ENTRIES = 20000;

struct ReportOptions {
    std::string summary;  // such as "3 files, 12.0 KiB on disk"
    // How the page lays out and draws, as the command line does.
    LayoutOptions layout;
    double ambient = 0.2;
    SizeUnits units = SizeUnits::binary;  // how the page writes sizes
    // Entries shown for one directory at most; 0 for no limit.
    uint32_t max_entries = DEFAULT_HTML_MAX_ENTRIES;
    // Where the page's controls start: files coloured by "kind", "age" or
    // "change", tiles sized by "size" or by "files".
    std::string colour = "kind", area = "size";
    std::string measure;  // what sizes tiles, "disk" or "apparent"; "" for the measure counted
    // The names the page draws: "all", "dirs" or "none"; their size in
    // pixels (0: sized for the picture, as the tool sizes them).
    std::string labels = "all";
    int32_t font_size = 0;
    int64_t now = 0;  // the time of the run, which ages are measured from
    // With --compare: every node's sizes before, in the measure counted and
    // in the other, NO_SIZE (UINT64_MAX) where it is new; the tree then
    // holds the entries gone too, of size 0 (see merge_trees).
    const std::vector<uint64_t> *before = nullptr, *before_other = nullptr;
    const std::vector<uint8_t> *state = nullptr;  // MERGED_BOTH, _NEW or _GONE
};

// Whether this build carries the WebAssembly module the page draws with.
bool html_report_supported();

// The entries the report holds: the tree's, in its order, less the files
// folded away, then one entry for each directory's folded files.
struct ReportTree {
    std::vector<uint32_t> node;                  // the tree's node, or NO_NODE for folded files
    std::vector<int32_t> parent;                 // index in this list; -1 for the root
    std::vector<uint64_t> size;                  // bytes, as the tree counts them
    std::vector<uint64_t> weight;                // what the layout sizes it by
    std::vector<uint64_t> other;                 // bytes in the other measure
    std::vector<int64_t> mtime;                  // NO_TIME where unknown; a fold's newest
    std::vector<uint64_t> before, before_other;  // with a comparison: sizes before
    std::vector<uint8_t> state;                  // and what became of it
    std::vector<uint32_t> files;                 // files at or below it (folded ones too)
    std::vector<std::string> fold_name;          // "N small files", for each fold
    uint32_t folded_dirs = 0;
    uint64_t folded_files = 0;
};

// Folds, in every directory of more than `max_entries` entries (0: none),
// its smallest files into one entry, so that it shows `max_entries`: its
// directories all stay, and its files in the order the layout places them
// (by weight, then name) while there is room.
ReportTree report_tree(const Tree &tree, const std::vector<uint64_t> &weight, uint32_t max_entries,
                       const std::vector<uint64_t> *before = nullptr,
                       const std::vector<uint64_t> *before_other = nullptr,
                       const std::vector<uint8_t> *state = nullptr);

// The report's data: the tree, the colour key and the options, as binary
// arrays deflated with zlib (the page inflates them with the browser's
// DecompressionStream), before base64.
std::vector<uint8_t> report_data(const Tree &tree, const Palette &palette,
                                 const std::vector<uint64_t> &weight, const ReportOptions &options);

// `text` as a JSON string literal that is also safe inside an HTML script
// element: bytes that are not UTF-8 become U+FFFD, and '<', '>', '&' are
// escaped.
std::string json_string(std::string_view text);

std::string html_report(const Tree &tree, const Palette &palette,
                        const std::vector<uint64_t> &weight, const ReportOptions &options);

}  // namespace treemap

#endif
