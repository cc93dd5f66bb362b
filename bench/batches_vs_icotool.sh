#!/usr/bin/env bash
# New icons, as a batch would make them: 256 x 256 RGBA PNGs whose .ico
# does not exist yet (removed before every run), on a real disk, against
# `icotool -c` (Debian's icoutils) in the same hyperfine run. One picture
# per process, then 100 in one call (all processors, and -j 1) against 100
# icotool calls. Usage: bench/batches_vs_icotool.sh [BUILD_DIR] [FOLDER]
# FOLDER defaults to a fresh folder under the build folder (on disk).
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
base=${2:-$build}
work=$(mktemp -d "$base/mefa-batch.XXXXXX")
trap 'rm -rf "$work"' EXIT
convert="$build/mefa-pix-convert"
"$build/bench/make_bench_pictures" "$work"
mkdir "$work/many"
"$build/bench/make_bench_pictures" "$work/many" --many 100
echo "folder: $work ($(stat -f -c %T "$work")), processors: $(nproc)"

hyperfine -N --warmup 20 --runs 200 \
  --prepare "rm -f $work/sample.ico $work/out.ico" \
  "$convert $work/sample.png" \
  "icotool -c -o $work/out.ico $work/sample.png"

printf '#!/bin/sh\nfor f in %s/many/*.png; do icotool -c -o "${f%%.png}.ico" "$f"; done\n' "$work" >"$work/icotool-100.sh"
printf '#!/bin/sh\nrm -f %s/many/*.ico\n' "$work" >"$work/clean.sh"
hyperfine --warmup 2 --runs 15 --prepare "sh $work/clean.sh" \
  "$convert $work/many/*.png" \
  "$convert -j 1 $work/many/*.png" \
  "sh $work/icotool-100.sh"
