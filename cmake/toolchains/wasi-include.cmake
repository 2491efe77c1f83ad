# SPDX-License-Identifier: MIT
# Finds wasi-libc's headers (TAMRIX_WASI_INCLUDE) where the distributions
# put them: Debian and Ubuntu's wasi-libc in /usr/include/wasm32-wasi,
# Fedora and Arch in a sysroot under /usr/share, the wasi-sdk in /opt (each
# with the target's own directory below include/ in newer releases). Read
# by the WebAssembly toolchain file and by the tool's report module, which
# hands its finding to the module's build.
find_path(TAMRIX_WASI_INCLUDE NAMES wasi/api.h
  PATHS /usr/include/wasm32-wasi
        /usr/share/wasi-sysroot/include/wasm32-wasi /usr/share/wasi-sysroot/include
        /opt/wasi-sdk/share/wasi-sysroot/include/wasm32-wasi
        /opt/wasi-sdk/share/wasi-sysroot/include
  NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH
  DOC "wasi-libc's headers")
