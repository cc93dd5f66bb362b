#!/usr/bin/env bash
# Icon sets (the windows preset) by mefa-pix-convert against ImageMagick's
# convert with the same sizes, timed by hyperfine in one run, from a
# 1024 x 1024 RGBA PNG and from a 4000 x 3000 JPEG; then the peak memory of
# each. Usage: bench/sets_vs_imagemagick.sh [BUILD_DIR] [FOLDER]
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

for picture in large.png photo.jpg; do
  hyperfine -N --warmup 3 --runs 20 \
    "$ours --sizes windows $work/$picture" \
    "$magick $work/$picture -define icon:auto-resize=$sizes $work/magick.ico"
done

peak_kb() {
  /usr/bin/time -f '%M' -o "$work/rss" "$@" >/dev/null 2>&1 || true
  tail -n 1 "$work/rss"
}
for picture in large.png photo.jpg; do
  printf '%-10s ours   peak RSS %7s KB\n' "$picture" "$(peak_kb "$ours" --sizes windows "$work/$picture")"
  printf '%-10s magick peak RSS %7s KB\n' "$picture" \
    "$(peak_kb "$magick" "$work/$picture" -define icon:auto-resize=$sizes "$work/magick.ico")"
done
