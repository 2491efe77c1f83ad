# SPDX-License-Identifier: MIT
# The tool's reader and writer of saved scans, with what they build on (the
# tree, the listings, quoting), as a library of sources: whatever links
# tamrix_treemap_saved_scan compiles them with its own flags, so the tool's
# core has them as it is built and the reader's fuzz target has them
# instrumented as the target is, from this one list. It needs no libpng, so
# the fuzz target has it wherever the tool cannot be built.
include_guard(GLOBAL)
find_package(Threads REQUIRED)
add_library(tamrix_treemap_saved_scan INTERFACE)
set(_tamrix_saved_scan_dir ${CMAKE_CURRENT_LIST_DIR}/treemap)
target_sources(tamrix_treemap_saved_scan INTERFACE
  ${_tamrix_saved_scan_dir}/assemble.cpp
  ${_tamrix_saved_scan_dir}/quote.cpp
  ${_tamrix_saved_scan_dir}/scan_export.cpp
  ${_tamrix_saved_scan_dir}/scan_import.cpp
  ${_tamrix_saved_scan_dir}/tree.cpp)
target_include_directories(tamrix_treemap_saved_scan INTERFACE ${_tamrix_saved_scan_dir})
target_link_libraries(tamrix_treemap_saved_scan INTERFACE Threads::Threads)
