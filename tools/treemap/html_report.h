// SPDX-License-Identifier: MIT
// The interactive HTML report of the tamrix-treemap tool: one file with the
// picture embedded and the rectangle of every entry drawn, so that hovering
// names a tile and clicking a directory lists its largest children. It
// loads nothing from anywhere.
#ifndef TAMRIX_TREEMAP_HTML_REPORT_H
#define TAMRIX_TREEMAP_HTML_REPORT_H

#include <stdint.h>

#include <string>
#include <vector>

#include "layout.h"
#include "tree.h"

namespace treemap {

struct ReportInfo {
    std::string summary;  // such as "3 files, 12.0 KiB on disk"
    int32_t width = 0, height = 0;
};

// `text` as a JSON string literal that is also safe inside an HTML script
// element: bytes that are not UTF-8 become U+FFFD, and '<', '>', '&' are
// escaped.
std::string json_string(std::string_view text);

std::string html_report(const Tree &tree, const Scene &scene, const Palette &palette,
                        const std::vector<uint8_t> &png, const ReportInfo &info);

}  // namespace treemap

#endif
