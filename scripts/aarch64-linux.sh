#!/usr/bin/env bash
# Cross-builds the library and tests for aarch64 Linux with GCC, then runs
# the tests under qemu user emulation. Installs the Debian packages it needs.
# Output: build/aarch64/.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(cmake ninja-build g++-aarch64-linux-gnu qemu-user googletest)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

cmake --workflow --preset aarch64
