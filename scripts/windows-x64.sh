#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Cross-builds tamrix_renderer.dll (and its import library
# libtamrix_renderer.dll.a) for Windows x64 with MinGW-w64, then runs the
# C and C++ tests under Wine. Installs the Debian packages it needs.
# Output: build/windows-x64/bin/.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-packages.sh cmake ninja-build g++-mingw-w64-x86-64-posix wine64 googletest

# One Wine server for the whole run: without it every test program pays
# for starting Wine's services again (seconds instead of milliseconds).
export WINEPREFIX="$PWD/build/windows-x64/wineprefix" WINEDEBUG=-all
mkdir -p "$WINEPREFIX"
/usr/lib/wine/wineserver -p
trap '/usr/lib/wine/wineserver -k || true' EXIT

cmake --workflow --preset windows-x64
