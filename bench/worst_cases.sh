#!/usr/bin/env bash
# The costliest pictures we can build within the limits, each converted by
# mefa-pix-convert beside an ordinary picture of the same size (its peer)
# in the same run: wall time (best of RUNS) and peak resident memory (GNU
# time), with the ratios to the peer, held against the rule in README.md:
#   --sizes windows: at most 5 s and 4 bytes per declared pixel + 64 MiB;
#   one image (files up to 1 MB): at most 100 ms;
#   --list (and --extract of an .icns of tiny elements): within 16 MiB
#   (peak RSS less the peer's).
# Usage: bench/worst_cases.sh [BUILD_DIR] [FOLDER]
# Build with -DCMAKE_BUILD_TYPE=Release. FOLDER defaults to a fresh folder
# under /dev/shm; the files take about 1 GB there (the BMPs are sparse).
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
base=${2:-/dev/shm}
runs=${RUNS:-3}
work=$(mktemp -d "$base/mefa-worst.XXXXXX")
trap 'rm -rf "$work"' EXIT
convert="$build/mefa-pix-convert"
echo "building the pictures in $work"
"$build/bench/make_worst_cases" "$work"
echo

# "seconds peak_kb exit_status cpu_seconds" of the best of $runs runs
# (the machine is shared: CPU time, user and system, shows the work when
# the wall time is inflated by others).
measure() {
  local best="" cpu="" peak=0 status=0 seconds kb user system
  for _ in $(seq "$runs"); do
    status=0
    /usr/bin/time -f '%e %M %U %S' -o "$work/time" "$@" >"$work/out" 2>"$work/err" || status=$?
    read -r seconds kb user system < <(tail -n 1 "$work/time")
    if [ -z "$best" ] || awk -v a="$seconds" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$seconds; fi
    local used
    used=$(awk -v u="$user" -v s="$system" 'BEGIN { print u + s }')
    if [ -z "$cpu" ] || awk -v a="$used" -v b="$cpu" 'BEGIN { exit !(a < b) }'; then cpu=$used; fi
    [ "$kb" -gt "$peak" ] && peak=$kb
  done
  echo "$best $peak $status $cpu"
}

# Mean wall time in seconds over many runs, for the fast one-image cases.
mean_seconds() {
  hyperfine -N -i --warmup 3 --runs 30 --export-json "$work/h.json" "$*" >/dev/null 2>&1
  python3 -c 'import json,sys; print("%.4f" % json.load(open(sys.argv[1]))["results"][0]["mean"])' "$work/h.json"
}

header() {
  printf '\n%s\n' "$1"
  printf '%-44s %7s %7s %9s %4s | %7s %9s | %7s %7s | %s\n' case "wall s" "cpu s" "peak MiB" exit "peer s" \
    "peer MiB" "t ratio" "m ratio" verdict
}

# label, picture, peer, declared pixels
sizes_case() {
  local label=$1 picture=$2 peer=$3 pixels=$4 s kb st cpu ps pkb pst pcpu limit_kb verdict
  read -r s kb st cpu < <(measure "$convert" --sizes windows "$work/$picture")
  cp "$work/err" "$work/case-err"
  read -r ps pkb pst pcpu < <(measure "$convert" --sizes windows "$work/$peer")
  limit_kb=$(( (4 * pixels + 64 * 1024 * 1024) / 1024 ))
  verdict=ok
  awk -v t="$s" 'BEGIN { exit !(t > 5) }' && verdict="TOO SLOW"
  [ "$kb" -gt "$limit_kb" ] && verdict="$verdict TOO BIG (limit $((limit_kb / 1024)) MiB)"
  [ "$st" -ne 0 ] && verdict="$verdict; fails: $(sed -e 's/.*: //' "$work/case-err" | tr -d '\n')"
  printf '%-44s %7s %7s %9d %4s | %7s %9d | %7.2f %7.2f | %s\n' "$label" "$s" "$cpu" $((kb / 1024)) "$st" "$ps" \
    $((pkb / 1024)) "$(awk -v a="$s" -v b="$ps" 'BEGIN { print (b > 0 ? a / b : 0) }')" \
    "$(awk -v a="$kb" -v b="$pkb" 'BEGIN { print a / b }')" "$verdict"
}

# label, picture, peer
one_case() {
  local label=$1 picture=$2 peer=$3 s kb st cpu ps pkb pst size verdict
  read -r _ kb st cpu < <(measure "$convert" "$work/$picture")
  cp "$work/err" "$work/case-err"
  read -r _ pkb pst _ < <(measure "$convert" "$work/$peer")
  s=$(mean_seconds "$convert" "$work/$picture")
  ps=$(mean_seconds "$convert" "$work/$peer")
  size=$(stat -c %s "$work/$picture")
  verdict=ok
  awk -v t="$s" 'BEGIN { exit !(t > 0.1) }' && verdict="TOO SLOW"
  [ "$size" -gt 1000000 ] && verdict="$verdict (file over 1 MB)"
  [ "$st" -ne 0 ] && verdict="$verdict; fails: $(sed -e 's/.*: //' "$work/case-err" | tr -d '\n')"
  printf '%-44s %7s %7s %9d %4s | %7s %9d | %7.2f %7.2f | %s\n' "$label" "$s" "$cpu" $((kb / 1024)) "$st" "$ps" \
    $((pkb / 1024)) "$(awk -v a="$s" -v b="$ps" 'BEGIN { print a / b }')" \
    "$(awk -v a="$kb" -v b="$pkb" 'BEGIN { print a / b }')" "$verdict"
}

px=$((16384 * 3906))
sq=$((8000 * 8000))
header "--sizes windows (limit: 5 s, 4 bytes per declared pixel + 64 MiB)"
sizes_case "progressive JPEG, 1000 refinement scans" prog-1000-scans.jpg peer-grey.jpg $px
sizes_case "progressive JPEG, 15 dense scans (in budget)" prog-dense-15.jpg peer-colour.jpg $px
sizes_case "progressive JPEG, 25 dense scans" prog-dense-25.jpg peer-colour.jpg $px
sizes_case "CMYK JPEG, full size" cmyk.jpg peer-colour.jpg $px
sizes_case "YCCK JPEG, full chroma" ycck.jpg peer-colour.jpg $px
sizes_case "progressive CMYK JPEG (refused)" cmyk-prog-header.jpg peer-colour.jpg $px
sizes_case "16-bit grey PNG" grey16.png peer-rgba8.png $sq
sizes_case "16-bit RGBA PNG" rgba16.png peer-rgba8.png $sq
sizes_case "16-bit RGBA PNG, interlaced" rgba16-interlaced.png peer-rgba8.png $sq
sizes_case "8-bit RGBA PNG, interlaced" rgba8-interlaced.png peer-rgba8.png $sq
sizes_case "GIF, one colour, interlaced" one-colour-interlaced.gif peer-pattern.gif $px
sizes_case "BMP 32-bit bit fields with alpha (sparse)" bitfields-32.bmp peer-24.bmp $px
sizes_case "BMP, header claiming 256 MiB (sparse)" huge-header.bmp peer-4x4.bmp 16

header "one image (limit: 100 ms for files up to 1 MB; times are means of 30 runs)"
one_case "progressive JPEG 256², 1 MB of scans" prog-256-1mb.jpg peer-256.jpg
one_case "16-bit RGBA PNG 256², interlaced" rgba16-256-interlaced.png peer-256.png
one_case "BMP, header claiming 256 MiB (sparse)" huge-header.bmp peer-4x4.bmp

echo
echo "--list and --extract of icons (limit: within 16 MiB)"
"$convert" --sizes windows "$work/peer-256.png" >/dev/null
read -r ps pkb pst pcpu < <(measure "$convert" --list "$work/peer-256.ico")
peer_printed=$(wc -c <"$work/out")
printf '%-44s %6s s (cpu %s s) %6d MiB, %8d bytes printed, exit %s\n' "peer: the windows set of a 256² PNG" "$ps" \
  "$pcpu" $((pkb / 1024)) "$peer_printed" "$pst"
# label, option, file
list_case() {
  local s kb st cpu printed
  read -r s kb st cpu < <(measure "$convert" "$2" "$work/$3")
  printed=$(wc -c <"$work/out")
  printf '%-44s %6s s (cpu %s s) %6d MiB, %8d bytes printed, exit %s\n' "$1" "$s" "$cpu" $((kb / 1024)) "$printed" "$st"
  printf '  ratios: time %.2f, memory %.2f; beyond the peer: %d KiB %s\n' \
    "$(awk -v a="$s" -v b="$ps" 'BEGIN { print (b > 0 ? a / b : 0) }')" "$(awk -v a="$kb" -v b="$pkb" 'BEGIN { print a / b }')" \
    $((kb - pkb)) "$([ $((kb - pkb)) -le 16384 ] && echo ok || echo 'TOO BIG')"
}
list_case "1 MB icon, 65535 overlapping entries" --list overlapping-65535.ico
list_case ".icns of 64 MiB in 8-byte elements" --list tiny-elements.icns
list_case "the same, --extract" --extract tiny-elements.icns
