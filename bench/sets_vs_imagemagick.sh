#!/usr/bin/env bash
# Icon sets (the windows preset) by mefa-pix-convert against ImageMagick's
# convert with the same sizes, timed by hyperfine in one run, from a
# 1024 x 1024 RGBA PNG, a 4000 x 3000 JPEG and an 8000 x 8000 RGBA PNG; then
# the peak memory of each, with the ratio and our bound (48 MiB for any
# set, 8 MiB for the photo). Usage: bench/sets_vs_imagemagick.sh [BUILD_DIR] [FOLDER]
# (FOLDER defaults to a fresh folder under /dev/shm.)
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
base=${2:-/dev/shm}
work=$(mktemp -d "$base/mefa-sets.XXXXXX")
trap 'rm -rf "$work"' EXIT
ours="$build/mefa-pix-convert"
# Debian's own program, not a wrapper that may stand before it on PATH.
magick=/usr/bin/convert
"$build/bench/make_bench_pictures" "$work" --large
sizes=256,96,64,48,40,32,24,20,16
echo "folder: $work ($(stat -f -c %T "$work"))"

for picture in large.png photo.jpg huge.png; do
  runs=20 warmup=3
  # The peer takes seconds on the largest picture.
  [[ $picture == huge.png ]] && runs=5 warmup=1
  hyperfine -N --warmup $warmup --runs $runs \
    "$ours --sizes windows $work/$picture" \
    "$magick $work/$picture -define icon:auto-resize=$sizes $work/magick.ico"
done

peak_kb() {
  /usr/bin/time -f '%M' -o "$work/rss" "$@" >/dev/null 2>&1 || true
  tail -n 1 "$work/rss"
}
for picture in large.png photo.jpg huge.png; do
  ours_kb=$(peak_kb "$ours" --sizes windows "$work/$picture")
  magick_kb=$(peak_kb "$magick" "$work/$picture" -define icon:auto-resize=$sizes "$work/magick.ico")
  bound_kb=$((48 * 1024))
  [[ $picture == photo.jpg ]] && bound_kb=$((8 * 1024))
  verdict=within
  ((ours_kb > bound_kb)) && verdict=OVER
  printf '%-10s peak RSS: ours %7s KB, magick %7s KB (%s x less); bound %s KB: %s\n' "$picture" "$ours_kb" \
    "$magick_kb" "$(awk -v a="$magick_kb" -v b="$ours_kb" 'BEGIN { printf "%.1f", a / b }')" "$bound_kb" "$verdict"
done
