# SPDX-License-Identifier: MIT
# The WASI platform for cmake/toolchains/wasm32-wasi.cmake: static linking
# only, and a module is a .wasm file.
set(WASI 1)
set(CMAKE_EXECUTABLE_SUFFIX .wasm)
set(CMAKE_STATIC_LIBRARY_PREFIX lib)
set(CMAKE_STATIC_LIBRARY_SUFFIX .a)
set_property(GLOBAL PROPERTY TARGET_SUPPORTS_SHARED_LIBS FALSE)
