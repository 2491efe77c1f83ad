#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Cross-builds the library and tests for aarch64 Linux with GCC, then runs
# the tests under qemu user emulation. Installs the Debian packages it needs.
# Output: build/aarch64/.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-packages.sh cmake ninja-build g++-aarch64-linux-gnu qemu-user googletest

cmake --workflow --preset aarch64
