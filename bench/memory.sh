#!/usr/bin/env bash
# Peak memory (maximum resident set) of mefa-pix-convert on 256 x 256
# pictures, measured with GNU time. Usage: bench/memory.sh [BUILD_DIR]
set -euo pipefail
build=${1:-build}
here=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bench/make_bench_pictures" "$work"
for picture in "$work"/*.*; do
  case "$picture" in *.ico) continue ;; esac
  kb=$( { /usr/bin/time -f '%M' "$build/mefa-pix-convert" "$picture" >/dev/null; } 2>&1 | tail -n 1)
  printf '%-14s peak RSS %6s KB\n' "$(basename "$picture")" "$kb"
done
