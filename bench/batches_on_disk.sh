#!/usr/bin/env bash
# New icons, as a batch would make them: 256 x 256 RGBA PNGs whose .ico
# does not exist yet (removed before every run), on a real disk, by two
# builds of mefa-pix-convert (BEFORE_DIR, BUILD_DIR) in the same hyperfine
# run. One picture per process, then 100 in one call (all processors, and
# -j 1). Usage: bench/batches_on_disk.sh BEFORE_DIR [BUILD_DIR] [FOLDER]
# FOLDER defaults to a fresh folder under the build folder (on disk).
set -euo pipefail
before=$(cd "$1" && pwd)/mefa-pix-convert
build=$(cd "${2:-build}" && pwd)
after="$build/mefa-pix-convert"
base=${3:-$build}
work=$(mktemp -d "$base/mefa-batch.XXXXXX")
trap 'rm -rf "$work"' EXIT
"$build/bench/make_bench_pictures" "$work"
mkdir "$work/many"
"$build/bench/make_bench_pictures" "$work/many" --many 100
echo "folder: $work ($(stat -f -c %T "$work")), processors: $(nproc)"
runs=${RUNS:-200}

hyperfine -N --warmup 20 --runs "$runs" -n "before, one" -n "after, one" \
  --prepare "rm -f $work/sample.ico" \
  "$before $work/sample.png" \
  "$after $work/sample.png"

printf '#!/bin/sh\nrm -f %s/many/*.ico\n' "$work" >"$work/clean.sh"
hyperfine --warmup 2 --runs "$((runs / 13 + 1))" --prepare "sh $work/clean.sh" \
  -n "before, 100" -n "after, 100" -n "before, 100 -j 1" -n "after, 100 -j 1" \
  "$before $work/many/*.png" \
  "$after $work/many/*.png" \
  "$before -j 1 $work/many/*.png" \
  "$after -j 1 $work/many/*.png"
