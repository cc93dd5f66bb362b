#!/usr/bin/env bash
# Every form from one master, against the .ico set of the same master in
# the same run: time (hyperfine) and peak memory (GNU time), with the ratio
# to the .ico and, for the 8000 x 8000 PNG, the README's bound (4 bytes a
# declared pixel plus 64 MiB). Masters: an 8000 x 8000 RGBA PNG and an SVG.
# Usage: bench/forms.sh [BUILD_DIR] [FOLDER]  (FOLDER defaults to a fresh
# folder under /dev/shm.)
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
base=${2:-/dev/shm}
work=$(mktemp -d "$base/mefa-forms.XXXXXX")
trap 'rm -rf "$work"' EXIT
ours="$build/mefa-pix-convert"
"$build/bench/make_bench_pictures" "$work" --large
cat > "$work/logo.svg" <<'SVG'
<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100"><circle cx="50" cy="50" r="40" fill="#c04020"/><path d="M20 50 L50 20 L80 50 L50 80 Z" fill="none" stroke="#2040c0" stroke-width="2"/></svg>
SVG
echo "folder: $work ($(stat -f -c %T "$work"))"

forms() {
  local master=$1
  printf '%s\n' \
    "ico|--sizes windows -o $work/out.ico $master" \
    "icns|--sizes mac -o $work/out.icns $master" \
    "cur|--sizes cursor -o $work/out.cur $master" \
    "favicon|--favicon $work/site $master" \
    "hicolor|--hicolor $work/share $master" \
    "ico framed|--sizes windows --trim --pad 10 --background navy -o $work/framed.ico $master" \
    "windows-all|--sizes windows-all -o $work/all.ico $master" \
    "iconset|--iconset $work/mac $master" \
    "android|--android $work/res $master" \
    "ios|--ios $work/ios $master" \
    "ios sizes|--ios-all-sizes --ios $work/ios-all $master" \
    "msix|--msix $work/msix $master"
}

# Files and bytes a folder form wrote (the last word of its arguments
# before the master names its folder).
written() {
  local target=$1
  [[ -e $target ]] || { echo "-"; return; }
  echo "$(find "$target" -type f | wc -l) files, $(find "$target" -type f -printf '%s\n' | awk '{ s += $1 } END { print s }') bytes"
}

peak_kb() {
  /usr/bin/time -f '%M' -o "$work/rss" "$@" >/dev/null 2>&1 || true
  tail -n 1 "$work/rss"
}

for master in "$work/huge.png" "$work/logo.svg"; do
  echo "== $(basename "$master")"
  commands=()
  while IFS='|' read -r name arguments; do commands+=("$ours $arguments"); done < <(forms "$master")
  runs=3 warmup=0
  [[ $master == *.svg ]] && runs=10 warmup=1
  hyperfine -N --warmup $warmup --runs $runs "${commands[@]}"
  ico_kb=
  while IFS='|' read -r name arguments; do
    # shellcheck disable=SC2086
    kb=$(peak_kb "$ours" $arguments)
    [[ -z $ico_kb ]] && ico_kb=$kb
    line=$(printf '%-11s peak RSS %7s KB (%s x the .ico)' "$name" "$kb" \
      "$(awk -v a="$kb" -v b="$ico_kb" 'BEGIN { printf "%.2f", a / b }')")
    if [[ $master == *huge.png ]]; then
      bound_kb=$(( (4 * 8000 * 8000 + 64 * 1024 * 1024) / 1024 ))
      verdict=within
      ((kb > bound_kb)) && verdict=OVER
      line+=$(printf '; bound %s KB: %s' "$bound_kb" "$verdict")
    fi
    # shellcheck disable=SC2086
    set -- $arguments
    out=${@: -2:1}
    line+="; $(written "$out")"
    echo "$line"
  done < <(forms "$master")
done
