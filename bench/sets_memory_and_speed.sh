#!/usr/bin/env bash
# Icon sets (the windows preset) by two builds of mefa-pix-convert
# (BEFORE_DIR, BUILD_DIR), timed by hyperfine in one run, from a 1024 x 1024
# RGBA PNG, a 4000 x 3000 JPEG and an 8000 x 8000 RGBA PNG, each beside `cat`
# of the file (the floor of reading it) and the JPEG also beside
# libjpeg-turbo's own `djpeg` decoding it at 1/4, the scale we decode it at
# for a 256 entry (the bare decode). Then the peak memory of each, with the
# ratio and our bound (48 MiB for any set, 8 MiB for the photo).
# Usage: bench/sets_memory_and_speed.sh BEFORE_DIR [BUILD_DIR] [FOLDER]
# (FOLDER defaults to a fresh folder under /dev/shm.)
set -euo pipefail
before=$(cd "$1" && pwd)/mefa-pix-convert
build=$(cd "${2:-build}" && pwd)
after="$build/mefa-pix-convert"
base=${3:-/dev/shm}
work=$(mktemp -d "$base/mefa-sets.XXXXXX")
trap 'rm -rf "$work"' EXIT
"$build/bench/make_bench_pictures" "$work" --large
echo "folder: $work ($(stat -f -c %T "$work"))"

for picture in large.png photo.jpg huge.png; do
  runs=${RUNS:-20} warmup=3
  [[ $picture == huge.png ]] && runs=$((runs / 4 + 1)) warmup=1
  names=(-n "before, $picture" -n "after, $picture" -n cat)
  peers=("cat $work/$picture")
  if [[ $picture == photo.jpg ]]; then
    names+=(-n "djpeg -scale 1/4")
    peers+=("djpeg -scale 1/4 -outfile /dev/null $work/$picture")
  fi
  hyperfine -N --warmup "$warmup" --runs "$runs" "${names[@]}" \
    "$before --sizes windows $work/$picture" \
    "$after --sizes windows $work/$picture" \
    "${peers[@]}"
done

peak_kb() {
  /usr/bin/time -f '%M' -o "$work/rss" "$@" >/dev/null 2>&1 || true
  tail -n 1 "$work/rss"
}
for picture in large.png photo.jpg huge.png; do
  old_kb=$(peak_kb "$before" --sizes windows "$work/$picture")
  new_kb=$(peak_kb "$after" --sizes windows "$work/$picture")
  bound_kb=$((48 * 1024))
  [[ $picture == photo.jpg ]] && bound_kb=$((8 * 1024))
  verdict=within
  ((new_kb > bound_kb)) && verdict=OVER
  printf '%-10s peak RSS: before %7s KB, after %7s KB (after/before %s); bound %s KB: %s\n' "$picture" "$old_kb" \
    "$new_kb" "$(awk -v a="$new_kb" -v b="$old_kb" 'BEGIN { printf "%.2f", a / b }')" "$bound_kb" "$verdict"
done
printf '%-10s peak RSS: djpeg -scale 1/4 %7s KB\n' photo.jpg \
  "$(peak_kb djpeg -scale 1/4 -outfile /dev/null "$work/photo.jpg")"
