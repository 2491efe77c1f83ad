#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Counts the instructions the tile pass executes per pixel, for each kernel,
# with the driver bench/count_instructions.cpp (target
# tamrix_count_instructions): a run that renders a scene's tiles once,
# less a run that builds the scene and renders nothing. These counts say
# how much work each kernel does, not how fast any processor does it.
#
#   scripts/count-instructions.sh           aarch64 under qemu user emulation
#                                           (build/aarch64; three small scenes)
#   scripts/count-instructions.sh native    this machine under valgrind
#                                           (build/default; the bench's scenes;
#                                           Debian: valgrind)
#
# qemu logs every translated block and every block it runs, and the count
# is the sum of the run blocks' lengths; valgrind's callgrind counts them
# itself.
set -euo pipefail
cd "$(dirname "$0")/.."

mode=${1:-aarch64}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

case $mode in
  aarch64)
    build=build/aarch64
    [ -f $build/CMakeCache.txt ] || cmake --preset aarch64 > /dev/null
    scenes="dome treemap tiles3x3"
    kernels="C NEON"
    run=(qemu-aarch64 -L /usr/aarch64-linux-gnu)
    ;;
  native)
    build=build/default
    [ -f $build/CMakeCache.txt ] || cmake --preset default > /dev/null
    scenes="Dome4K Nested Squarified1080 Tiles3x3 Tiles3x3Ordered"
    kernels="C SSE2 AVX2"
    run=()
    ;;
  *)
    echo "usage: $0 [aarch64|native]" >&2
    exit 2
    ;;
esac
cmake --build $build --target tamrix_count_instructions > /dev/null
driver=$build/bench/tamrix_count_instructions

# Instructions executed by one run of the driver.
count() {
  if [ "$mode" = native ]; then
    valgrind --tool=callgrind --callgrind-out-file="$work/out" "$driver" "$@" > /dev/null 2>&1
    sed -n 's/^summary: //p' "$work/out"
    rm -f "$work/out"
    return
  fi
  # From qemu's log: blocks as translated ("IN:" and their instruction
  # lines), then one "Trace" line per block run (nochain keeps qemu from
  # running blocks back to back unlogged).
  "${run[@]}" -d nochain,in_asm,exec -D "$work/log" "$driver" "$@" > /dev/null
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

printf '%-16s %-6s %14s %12s\n' scene kernel instructions "per pixel"
for scene in $scenes; do
  pixels=$("${run[@]}" "$driver" none $scene | awk '{print $(NF-1)}')
  base=$(count none $scene)
  for kernel in $kernels; do
    n=$(( $(count $kernel $scene) - base ))
    awk -v s=$scene -v k=$kernel -v n=$n -v p="$pixels" \
      'BEGIN { printf "%-16s %-6s %14d %12.1f\n", s, k, n, n / p }'
  done
done
