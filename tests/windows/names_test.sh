#!/usr/bin/env bash
# The Windows companion takes any name from its command line: names beyond
# the ANSI code page and paths past 260 characters convert, and the status
# line prints the name as UTF-8.
#
#   names_test.sh WINDOWS_EXE PICTURE [RUNNER...]
set -euo pipefail
exe=$1 picture=$2
shift 2
export LC_ALL=C.UTF-8  # so that Wine hands the names over unchanged
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

deep=$work
while [ ${#deep} -lt 300 ]; do deep+=/$(printf 'd%.0s' {1..40}); done
mkdir -p "$deep"
status=0
for target in "$work/café naïve-图标-😀.png" "$deep/long.png"; do
  cp "$picture" "$target"
  # Named relative to a short working folder: the long form is the program's to make.
  cd "$work"
  out=$("$@" "$exe" "${target#"$work"/}") || { echo "FAILED to convert $target: $out"; status=1; continue; }
  icon=${target%.png}.ico
  if [ ! -s "$icon" ]; then
    echo "NO ICON for $target"
    status=1
  elif ! grep -qF "$(basename "$icon")" <<<"$out"; then
    echo "NAME NOT PRINTED for $target: $out"
    status=1
  fi
done
[ $status -eq 0 ] && echo "names: all converted"
exit $status
