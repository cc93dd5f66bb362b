#!/usr/bin/env bash
# Whole-process conversion of 256 x 256 RGBA PNGs by mefa-pix-convert
# against `icotool -c` (Debian's icoutils), timed by hyperfine in one run:
# one picture, then 100 different pictures in one call against 100 icotool
# calls. Also peak memory (GNU time) on one picture and on 1 GiB sparse
# files. Usage: bench/convert_vs_icotool.sh [BUILD_DIR] [FOLDER]
# FOLDER defaults to a fresh folder under /dev/shm (tmpfs, where the saves'
# disk syncs cost nothing); give a folder on disk to include them.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
base=${2:-/dev/shm}
work=$(mktemp -d "$base/mefa-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
convert="$build/mefa-pix-convert"
"$build/bench/make_bench_pictures" "$work"
mkdir "$work/many"
"$build/bench/make_bench_pictures" "$work/many" --many 100
echo "folder: $work ($(stat -f -c %T "$work"))"

hyperfine -N --warmup 30 --runs 300 \
  "$convert $work/sample.png" \
  "icotool -c -o $work/out.ico $work/sample.png"

printf '#!/bin/sh\nfor f in %s/many/*.png; do icotool -c -o "${f%%.png}.ico" "$f"; done\n' "$work" >"$work/icotool-100.sh"
hyperfine --warmup 3 --runs 20 \
  "$convert $work/many/*.png" \
  "sh $work/icotool-100.sh"

# Peak resident memory in KB of one run, whatever its exit status.
peak_kb() {
  /usr/bin/time -f '%M' -o "$work/rss" "$@" >/dev/null 2>&1 || true
  tail -n 1 "$work/rss"
}
for picture in "$work"/sample*.*; do
  case "$picture" in *.ico) continue ;; esac
  printf '%-24s peak RSS %6s KB\n' "$(basename "$picture")" "$(peak_kb "$convert" "$picture")"
done
for picture in "$work"/sample.png "$work"/sample.gif "$work"/sample.jpg; do
  sparse="$work/sparse.${picture##*.}"
  cp "$picture" "$sparse"
  truncate -s 1G "$sparse"
  printf '%-24s peak RSS %6s KB\n' "1 GiB sparse .${picture##*.}" "$(peak_kb "$convert" "$sparse")"
  truncate -s 200M "$sparse"
  printf '%-24s peak RSS %6s KB\n' "200 MiB sparse .${picture##*.}" "$(peak_kb "$convert" "$sparse")"
done
