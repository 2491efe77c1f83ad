#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the libFuzzer target (preset "fuzz": clang, address and
# undefined-behaviour sanitizers) and fuzzes for SECONDS (default 60).
# Starts from the seed corpus in fuzz/corpus; what it learns goes to
# build/fuzz/corpus, never into the repository. Exits non-zero on any
# finding, which is saved under build/fuzz/findings/ for replay:
#   build/fuzz/fuzz/tamrix_fuzz build/fuzz/findings/crash-...
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

work=build/fuzz/corpus
findings=build/fuzz/findings
mkdir -p "$work" "$findings"

# -max_len: records are 72 and 40 bytes, so 2 KiB leaves room for ~28 of
# them; the canvas is at most 40 x 40 whatever the input.
build/fuzz/fuzz/tamrix_fuzz "$work" fuzz/corpus \
  -max_total_time="$seconds" -max_len=2048 -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 -artifact_prefix="$findings/"
