#!/usr/bin/env bash
# Converts every fixture picture with the Linux and the Windows companion,
# one image and the windows set, and requires the same .ico bytes, exit
# status and texts. Paths differ in form, and a system error's words are
# each system's own, so those two are masked before comparing.
#
#   same_output_as_linux.sh WINDOWS_EXE LINUX_EXE SOURCE_DIR [RUNNER...]
set -uo pipefail
windows_exe=$1 linux_exe=$2 source_dir=$3
shift 3
runner=("$@")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/pictures"
for file in "$source_dir"/fuzz/corpus/{bmp,gif,jpeg,png,icon_set}/* "$source_dir"/../shared/pngsuite/*.png \
            "$source_dir"/resources/icons/*.png; do
  case "$file" in *.bmp|*.jpg|*.gif|*.png) ;; *) continue ;; esac
  [ -f "$file" ] || continue
  # One flat folder; the corpus folder keeps names apart.
  cp "$file" "$work/pictures/$(basename "$(dirname "$file")")-$(basename "$file")"
done

# Each system's absolute form of the folder becomes DIR, and what follows
# "Cannot open/create file "...". " is the system's own wording.
normalise() {
  local folder
  folder=$(printf '%s' "$2" | sed 's/[][\\|.*^$]/\\&/g')
  sed -e "s|$folder|DIR/|g" -e 's|^\(.*Cannot \(open\|create\) file "[^"]*"\. \).*$|\1<system text>|' "$1"
}

run_mode() {
  local mode=$1
  shift
  local side
  for side in linux windows; do
    rm -rf "$work/$side" && cp -r "$work/pictures" "$work/$side"
  done
  # Wine shows the Linux root as drive Z:.
  local windows_dir="Z:${work//\//\\}\\windows\\"
  local failures=0 file name
  for file in "$work/pictures"/*; do
    name=$(basename "$file")
    (cd "$work/linux" && "$linux_exe" "$@" "$name" >"$work/linux.out" 2>"$work/linux.err"; echo $? >"$work/linux.rc")
    (cd "$work/windows" && "${runner[@]}" "$windows_exe" "$@" "$name" >"$work/windows.out" 2>"$work/windows.err"; echo $? >"$work/windows.rc")
    local stem=${name%.*} difference=""
    cmp -s "$work/linux.rc" "$work/windows.rc" || difference+=" exit-status"
    [ "$(normalise "$work/linux.out" "$work/linux/")" == "$(normalise "$work/windows.out" "$windows_dir")" ] || difference+=" stdout"
    [ "$(normalise "$work/linux.err" "$work/linux/")" == "$(normalise "$work/windows.err" "$windows_dir")" ] || difference+=" stderr"
    if [ -f "$work/linux/$stem.ico" ] || [ -f "$work/windows/$stem.ico" ]; then
      cmp -s "$work/linux/$stem.ico" "$work/windows/$stem.ico" || difference+=" ico-bytes"
    fi
    if [ -n "$difference" ]; then
      failures=$((failures + 1))
      echo "DIFFERS ($mode) $name:$difference"
      diff <(normalise "$work/linux.out" "$work/linux/"; normalise "$work/linux.err" "$work/linux/") \
           <(normalise "$work/windows.out" "$windows_dir"; normalise "$work/windows.err" "$windows_dir") | head -n 6
    fi
  done
  echo "$mode: $(ls "$work/pictures" | wc -l) pictures, $failures differ"
  return $((failures > 0))
}

status=0
run_mode one-image || status=1
run_mode windows-set --sizes windows || status=1
exit $status
