#!/usr/bin/env bash
# Whole-process conversion of 256 x 256 pictures by two builds of
# mefa-pix-convert (BEFORE_DIR, BUILD_DIR), timed by hyperfine in one run
# each: one PNG beside `cat` of it (starting a process and reading the file,
# the floor), one JPEG beside libjpeg-turbo's own `djpeg` decoding it (the
# bare decode), then 100 different PNGs in one call. Also peak memory (GNU
# time) of both builds on one picture of each kind and on 1 GiB and 200 MiB
# sparse files. Usage: bench/convert_one_and_many.sh BEFORE_DIR [BUILD_DIR] [FOLDER]
# FOLDER defaults to a fresh folder under /dev/shm (tmpfs, where the saves'
# disk syncs cost nothing); give a folder on disk to include them.
set -euo pipefail
before=$(cd "$1" && pwd)/mefa-pix-convert
build=$(cd "${2:-build}" && pwd)
after="$build/mefa-pix-convert"
base=${3:-/dev/shm}
work=$(mktemp -d "$base/mefa-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
"$build/bench/make_bench_pictures" "$work"
mkdir "$work/many"
"$build/bench/make_bench_pictures" "$work/many" --many 100
echo "folder: $work ($(stat -f -c %T "$work"))"
runs=${RUNS:-300}

hyperfine -N --warmup 30 --runs "$runs" -n "before, PNG" -n "after, PNG" -n cat \
  "$before $work/sample.png" \
  "$after $work/sample.png" \
  "cat $work/sample.png"
hyperfine -N --warmup 30 --runs "$runs" -n "before, JPEG" -n "after, JPEG" -n djpeg \
  "$before $work/sample.jpg" \
  "$after $work/sample.jpg" \
  "djpeg -outfile /dev/null $work/sample.jpg"
# Without -N: the shell expands the names.
hyperfine --warmup 3 --runs "$((runs / 15 + 1))" -n "before, 100 PNGs" -n "after, 100 PNGs" \
  "$before $work/many/*.png" \
  "$after $work/many/*.png"

# Peak resident memory in KB of one run, whatever its exit status.
peak_kb() {
  /usr/bin/time -f '%M' -o "$work/rss" "$@" >/dev/null 2>&1 || true
  tail -n 1 "$work/rss"
}
# label, file: both builds' peaks and the ratio.
both() {
  local old new
  old=$(peak_kb "$before" "$2")
  new=$(peak_kb "$after" "$2")
  printf '%-24s peak RSS: before %6s KB, after %6s KB (after/before %s)\n' "$1" "$old" "$new" \
    "$(awk -v a="$new" -v b="$old" 'BEGIN { printf "%.2f", a / b }')"
}
for picture in "$work"/sample*.*; do
  case "$picture" in *.ico) continue ;; esac
  both "$(basename "$picture")" "$picture"
done
printf '%-24s peak RSS: djpeg %6s KB\n' sample.jpg "$(peak_kb djpeg -outfile /dev/null "$work/sample.jpg")"
for picture in "$work"/sample.png "$work"/sample.gif "$work"/sample.jpg; do
  sparse="$work/sparse.${picture##*.}"
  cp "$picture" "$sparse"
  truncate -s 1G "$sparse"
  both "1 GiB sparse .${picture##*.}" "$sparse"
  truncate -s 200M "$sparse"
  both "200 MiB sparse .${picture##*.}" "$sparse"
done
