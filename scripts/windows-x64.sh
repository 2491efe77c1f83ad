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
# Start the services of an existing prefix now, their output to /dev/null:
# started by the first test program, they would hold open the pipe ctest
# reads its list of tests from, and the listing would time out. (A new
# prefix is set up, services included, when the build is configured.)
if [ -e "$WINEPREFIX/tamrix-prefix-ready" ]; then
  /usr/lib/wine/wine64 wineboot > /dev/null 2>&1 || true
fi

cmake --workflow --preset windows-x64
