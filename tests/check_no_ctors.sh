#!/bin/sh
# SPDX-License-Identifier: MIT
# Fails if loading the shared library $1 would run any code of its own:
# no static constructors, no .ctors, nothing in .init_array beyond the one
# slot of the C runtime's start-up code.
set -eu
lib=$1
ctors=$(nm "$lib" 2>/dev/null | grep -E '_GLOBAL__sub_I|_GLOBAL__I_' || true)
if [ -n "$ctors" ]; then
    printf 'static constructors:\n%s\n' "$ctors"
    exit 1
fi
if readelf -S "$lib" | grep -q '\.ctors'; then
    echo "has a .ctors section"
    exit 1
fi
size=$(readelf -S -W "$lib" | awk '{for (i = 1; i < NF; i++) if ($i == ".init_array") print $(i + 4)}')
slots=$((0x${size:-0} / 8))
if [ "$slots" -gt 1 ]; then
    echo ".init_array has $slots entries"
    exit 1
fi
echo "no load-time code"
