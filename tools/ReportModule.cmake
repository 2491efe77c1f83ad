# SPDX-License-Identifier: MIT
# Builds the WebAssembly module of the HTML report (renderer and layout, the
# same sources as the native libraries) and the C++ source that holds it with
# the page's HTML, CSS and JavaScript. Sets TAMRIX_REPORT_PAGE_SOURCE,
# TAMRIX_REPORT_SCRIPT (the page's script, joined) and TAMRIX_TREEMAP_HAS_REPORT.

# What the wasm preset's toolchain needs, tried on a one-line module: clang
# (by that name, as the toolchain file calls it) with the wasm32 target and
# its builtins, wasm-ld and wasi-libc.
set(_probe_dir ${CMAKE_CURRENT_BINARY_DIR}/report-probe)
file(MAKE_DIRECTORY ${_probe_dir})
file(WRITE ${_probe_dir}/probe.c
  "#include <math.h>\n#include <stdlib.h>\n"
  "__attribute__((export_name(\"f\"))) double f(double x) { free(malloc(8)); return sqrt(x); }\n")
find_program(TAMRIX_WASM_CLANG NAMES clang)
include(${PROJECT_SOURCE_DIR}/cmake/toolchains/wasi-include.cmake)
set(_report_ok FALSE)
if(TAMRIX_WASM_CLANG AND TAMRIX_WASI_INCLUDE)
  execute_process(
    COMMAND ${TAMRIX_WASM_CLANG} --target=wasm32-wasi -nostdlibinc -isystem ${TAMRIX_WASI_INCLUDE}
            -mexec-model=reactor ${_probe_dir}/probe.c -lm -o ${_probe_dir}/probe.wasm
    RESULT_VARIABLE _probe_status OUTPUT_QUIET ERROR_QUIET)
  if(_probe_status EQUAL 0)
    set(_report_ok TRUE)
  endif()
endif()

set(_page_dir ${CMAKE_CURRENT_SOURCE_DIR}/treemap/report)
# The page's script: ES modules, each after those it imports (embed.cmake
# joins them into one).
set(TAMRIX_REPORT_SCRIPTS ${PROJECT_SOURCE_DIR}/bindings/js/tamrix_renderer.mjs
  ${_page_dir}/data.mjs ${_page_dir}/picture.mjs ${_page_dir}/names.mjs ${_page_dir}/page.mjs)
set(TAMRIX_REPORT_SCRIPT ${CMAKE_CURRENT_BINARY_DIR}/report_script.mjs)
set(_page_files ${_page_dir}/report.html ${_page_dir}/report.css ${TAMRIX_REPORT_SCRIPTS})
list(JOIN TAMRIX_REPORT_SCRIPTS "|" _scripts)
set(TAMRIX_REPORT_PAGE_SOURCE ${CMAKE_CURRENT_BINARY_DIR}/report_page.cpp)
set(_embed ${_page_dir}/embed.cmake)
if(_report_ok)
  message(STATUS "tamrix-treemap: HTML report with a WebAssembly module (${TAMRIX_WASM_CLANG})")
  set(TAMRIX_TREEMAP_HAS_REPORT ON)
  include(ExternalProject)
  set(_module_dir ${CMAKE_CURRENT_BINARY_DIR}/report-wasm)
  set(_module ${_module_dir}/tamrix_renderer.wasm)
  ExternalProject_Add(tamrix_report_wasm
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${_module_dir}
    CMAKE_ARGS
      -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/toolchains/wasm32-wasi.cmake
      -DTAMRIX_WASI_INCLUDE=${TAMRIX_WASI_INCLUDE}
      -DCMAKE_BUILD_TYPE=Release
      -DTAMRIX_BUILD_TESTS=OFF -DTAMRIX_BUILD_BENCH=OFF -DTAMRIX_BUILD_TOOLS=OFF
      -DTAMRIX_INSTALL=OFF -DTAMRIX_WERROR=${TAMRIX_WERROR}
    BUILD_COMMAND ${CMAKE_COMMAND} --build ${_module_dir} --target tamrix_renderer_wasm
    BUILD_ALWAYS ON
    BUILD_BYPRODUCTS ${_module}
    INSTALL_COMMAND ""
    USES_TERMINAL_BUILD ON)
  set(_module_arg -DMODULE=${_module})
  set(_module_dep ${_module} tamrix_report_wasm)
else()
  message(STATUS "clang cannot build WebAssembly modules here: tamrix-treemap is built without "
    "--html (install the Debian packages clang, lld-14, wasi-libc and libclang-rt-14-dev-wasm32)")
  set(TAMRIX_TREEMAP_HAS_REPORT OFF)
  set(_module_arg -DMODULE=)
  set(_module_dep)
endif()
add_custom_command(OUTPUT ${TAMRIX_REPORT_PAGE_SOURCE} ${TAMRIX_REPORT_SCRIPT}
  COMMAND ${CMAKE_COMMAND} -DPAGE_DIR=${_page_dir} -DSCRIPTS=${_scripts} ${_module_arg}
          -DOUTPUT=${TAMRIX_REPORT_PAGE_SOURCE} -DSCRIPT_OUTPUT=${TAMRIX_REPORT_SCRIPT} -P ${_embed}
  DEPENDS ${_page_files} ${_embed} ${_module_dep}
  COMMENT "Embedding the HTML report's page"
  VERBATIM)
