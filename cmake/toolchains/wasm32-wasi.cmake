# SPDX-License-Identifier: MIT
# Builds the library as one WebAssembly module (wasm32, WASI libc) with the
# machine's clang. Debian: clang, lld-14 (wasm-ld), wasi-libc and
# libclang-rt-14-dev-wasm32. The module reaches the outside world through
# nothing but its exports, so it runs in browsers and Node.js alike.
set(CMAKE_SYSTEM_NAME WASI)
set(CMAKE_SYSTEM_PROCESSOR wasm32)
# CMake 3.25 knows no WASI platform; ours (Platform/WASI.cmake beside this
# file) marks the build as WASI.
list(APPEND CMAKE_MODULE_PATH ${CMAKE_CURRENT_LIST_DIR})

set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET wasm32-wasi)
set(CMAKE_CXX_COMPILER_TARGET wasm32-wasi)

# WASI libc's headers and no others: the build machine's /usr/include must
# never stand in for a header wasi-libc lacks.
include(${CMAKE_CURRENT_LIST_DIR}/wasi-include.cmake)
set(CMAKE_C_FLAGS_INIT "-nostdlibinc -isystem ${TAMRIX_WASI_INCLUDE}")
set(CMAKE_CXX_FLAGS_INIT "-nostdlibinc -isystem ${TAMRIX_WASI_INCLUDE}")
# (The driver passes the compile flags to the link as well, where they mean
# nothing.)
set(CMAKE_EXE_LINKER_FLAGS_INIT -Wno-unused-command-line-argument)

# There is no C++ runtime for the target (nor does the library need one), so
# CMake's own compiler checks stop at the object file.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
