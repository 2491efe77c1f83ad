// SPDX-License-Identifier: MIT
// The HTML report's page as built into the tool (from tools/treemap/report/
// at build time): the page cut at the places where the report's title, the
// WebAssembly module and the data go, and the module itself (empty in a
// build without the WebAssembly toolchain).
#ifndef TAMRIX_TREEMAP_REPORT_PAGE_H
#define TAMRIX_TREEMAP_REPORT_PAGE_H

#include <string_view>

namespace treemap {

// Page text before the title, before the module, before the data, and after.
extern const std::string_view REPORT_PAGE[4];
extern const std::string_view REPORT_MODULE;

}  // namespace treemap

#endif
