#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Counts the aarch64 instructions the tile pass executes per pixel, for each
# kernel, on three scenes (bench/count_instructions.cpp), under qemu user
# emulation: qemu logs every translated block and every block it runs, and
# the count is the sum of the run blocks' lengths, less the count of a run
# that builds the scene and renders nothing. An emulator's times mean
# nothing; these counts say how much work each kernel does, not how fast
# any processor does it. Needs the aarch64 build (scripts/aarch64-linux.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/aarch64
[ -f $build/libtamrix_renderer_static.a ] || cmake --workflow --preset aarch64
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
aarch64-linux-gnu-g++ -O2 -std=c++17 -ffp-contract=off -Iinclude -Isrc -Itests/support \
  bench/count_instructions.cpp $build/libtamrix_renderer_static.a -lm -static \
  -o "$work/count"

# Instructions executed, from qemu's log: blocks as translated ("IN:" and
# their instruction lines), then one "Trace" line per block run (nochain
# keeps qemu from running blocks back to back unlogged).
count() {
  qemu-aarch64 -d nochain,in_asm,exec -D "$work/log" "$work/count" "$@" > /dev/null
  python3 - "$work/log" <<'PY'
import re, sys
length, total, block = {}, 0, None
insn = re.compile(r'^0x([0-9a-f]+):')
trace = re.compile(r'^Trace \d+: \S+ \[[0-9a-f]+/([0-9a-f]+)/')
with open(sys.argv[1]) as log:
    for line in log:
        m = insn.match(line)
        if m:
            if block is None:
                block = int(m.group(1), 16)
                length[block] = 0
            length[block] += 1
            continue
        block = None
        m = trace.match(line)
        if m:
            total += length[int(m.group(1), 16)]
print(total)
PY
  rm -f "$work/log"
}

printf '%-10s %-6s %14s %12s\n' scene kernel instructions "per pixel"
for scene in dome treemap tiles3x3; do
  pixels=$(qemu-aarch64 "$work/count" none $scene | awk '{print $(NF-1)}')
  base=$(count none $scene)
  for kernel in C NEON; do
    n=$(( $(count $kernel $scene) - base ))
    awk -v s=$scene -v k=$kernel -v n=$n -v p="$pixels" \
      'BEGIN { printf "%-10s %-6s %14d %12.1f\n", s, k, n, n / p }'
  done
done
