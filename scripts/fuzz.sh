#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the libFuzzer targets (preset "fuzz": clang, address and
# undefined-behaviour sanitizers) and fuzzes them one after the other for
# SECONDS in all (default 60), shared out evenly; with target names after
# it (render, layout, import), only those. Each starts from its seed corpus in
# fuzz/; what it learns goes to build/fuzz/corpus/NAME, never into the
# repository. Exits non-zero when any target has a finding, which is saved
# under build/fuzz/findings/NAME/ for replay:
#   build/fuzz/fuzz/tamrix_fuzz_layout build/fuzz/findings/layout/crash-...
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
shift || true

# name, program, seed corpus, -max_len:
# - render: records are 72 and 40 bytes, so 2 KiB leaves room for ~28 of
#   them; the canvas is at most 40 x 40 whatever the input;
# - layout: 4 KiB is a tree of up to 1000 nodes;
# - import: 128 KiB, past the reader's 64 KiB blocks.
all_targets=(
  "render tamrix_fuzz fuzz/corpus 2048"
  "layout tamrix_fuzz_layout fuzz/layout_corpus 4096"
  "import tamrix_fuzz_import fuzz/import_corpus 131072"
)
targets=()
for t in "${all_targets[@]}"; do
  read -r name _ <<<"$t"
  if [ $# -eq 0 ] || [[ " $* " == *" $name "* ]]; then targets+=("$t"); fi
done
if [ ${#targets[@]} -eq 0 ]; then
  echo "fuzz.sh: no such target: $* (there are: render, layout, import)" >&2
  exit 2
fi
share=$((seconds / ${#targets[@]}))
[ "$share" -ge 1 ] || share=1

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

failed=()
for t in "${targets[@]}"; do
  read -r name program seeds max_len <<<"$t"
  work=build/fuzz/corpus/$name
  findings=build/fuzz/findings/$name
  mkdir -p "$work" "$findings"
  echo "fuzz.sh: $name for $share s"
  if ! "build/fuzz/fuzz/$program" "$work" "$seeds" \
    -max_total_time="$share" -max_len="$max_len" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$findings/"; then
    failed+=("$name")
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz.sh: findings in ${failed[*]}: see build/fuzz/findings/" >&2
  exit 1
fi
