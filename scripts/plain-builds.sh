#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the library the way a new user does, `cmake -S . -B DIR && cmake
# --build DIR`, with GCC and clang, for Debug, Release and no build type
# (which must mean Release). Warnings are errors here, so a warning that
# only one compiler or build type gives fails the run. Only the libraries'
# targets are built: the presets build and run everything else.
# Output: build/plain-*/.
set -euo pipefail
cd "$(dirname "$0")/.."
mkdir -p build

for compiler in gcc:g++ clang:clang++; do
  cc=${compiler%%:*} cxx=${compiler##*:}
  for type in "" Debug Release; do
    dir=build/plain-$cc-${type:-none}
    echo "== $cc, build type ${type:-(none)}"
    CC=$cc CXX=$cxx cmake -S . -B "$dir" ${type:+-DCMAKE_BUILD_TYPE=$type} -DTAMRIX_WERROR=ON \
      >"$dir.log" 2>&1 || { cat "$dir.log"; exit 1; }
    got=$(sed -n 's/^CMAKE_BUILD_TYPE:STRING=//p' "$dir/CMakeCache.txt")
    if [ "$got" != "${type:-Release}" ]; then
      echo "build type is '$got', expected '${type:-Release}'"
      exit 1
    fi
    cmake --build "$dir" --target tamrix_renderer tamrix_layout -- -j2
  done
done
echo "plain builds: all passed"
