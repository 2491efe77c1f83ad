#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the release packages with cpack (a .deb and a .tar.gz), installs
# the .deb with dpkg and builds a C host against it with pkg-config and with
# the CMake package; then does the same from the unpacked .tar.gz, moved
# to another directory. Purges the .deb again at the end. Needs root (CI
# runs as root). Output: build/package/.
set -euo pipefail
cd "$(dirname "$0")/../.."
src=$PWD
build=$src/build/package
work=$build/consume
version=$(sed -n 's/^#define TAMRIX_RENDERER_VERSION_STRING "\(.*\)"$/\1/p' include/tamrix_renderer.h)

rm -rf "$build"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAMRIX_WERROR=ON \
  -DTAMRIX_BUILD_TESTS=OFF -DTAMRIX_BUILD_BENCH=OFF >/dev/null
cmake --build "$build"
(cd "$build" && cpack -G "DEB;TGZ")
deb=$(ls "$build"/tamrix-renderer_"$version"_*.deb)
tgz=$(ls "$build"/tamrix-renderer-"$version"-*.tar.gz)
mkdir -p "$work"

consume() {  # consume NAME: builds and runs consumer.c both ways
  cc "$src/tests/install/consumer/consumer.c" $(pkg-config --cflags --libs tamrix_renderer tamrix_layout) \
    -Wl,-rpath,"$(pkg-config --variable=libdir tamrix_renderer)" -o "$work/$1-pc"
  "$work/$1-pc" "$version"
  cmake -S "$src/tests/install/consumer" -B "$work/$1-cmake" -G Ninja >/dev/null
  cmake --build "$work/$1-cmake" >/dev/null
  "$work/$1-cmake/consumer" "$version"
}

if dpkg-query -W -f='${Status}' tamrix-renderer 2>/dev/null | grep -q "ok installed"; then
  echo "tamrix-renderer is installed already; not touching it" >&2
  exit 1
fi
trap 'dpkg --purge tamrix-renderer >/dev/null || true' EXIT
dpkg -i "$deb"
test "$(pkg-config --modversion tamrix_renderer)" = "$version"
test "$(pkg-config --modversion tamrix_layout)" = "$version"
# Stripped, and the tool finds the library.
! readelf -S -W /usr/lib/libtamrix_renderer.so | grep -q '\.symtab'
! readelf -S -W /usr/lib/libtamrix_layout.so | grep -q '\.symtab'
tamrix-treemap --version | grep -q "renderer library $version"
# The tool's manual page and bash completion come with it.
man -w tamrix-treemap | grep -qx /usr/share/man/man1/tamrix-treemap.1
test -f /usr/share/bash-completion/completions/tamrix-treemap
consume deb
dpkg --purge tamrix-renderer
trap - EXIT

# The tarball is relocatable: unpack it anywhere.
rm -rf "$work/unpacked" && mkdir -p "$work/unpacked/somewhere"
tar -xzf "$tgz" -C "$work/unpacked/somewhere"
prefix=$(echo "$work"/unpacked/somewhere/tamrix-renderer-*)
test -f "$prefix/share/man/man1/tamrix-treemap.1"
PKG_CONFIG_PATH=$prefix/lib/pkgconfig CMAKE_PREFIX_PATH=$prefix consume tgz
echo "packages: $(basename "$deb") and $(basename "$tgz") install and build a host"
