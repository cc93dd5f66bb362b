#!/usr/bin/env bash
# Our own program's icon taken out again: the group in mefa-pix.exe must be
# the icon set the build made for it, byte for byte, and --list names it.
#
#   own_icon_test.sh CONVERTER PROGRAM ICON_SET [RUNNER...]
set -euo pipefail
converter=$1 program=$2 icon=$3
shift 3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$program" "$work/mefa-pix.exe"
cd "$work"
"$@" "$converter" --list mefa-pix.exe | tee listing.txt
grep -q "icon group MAINICON" listing.txt
"$@" "$converter" --extract mefa-pix.exe
cmp mefa-pix-MAINICON.ico "$icon"
echo "mefa-pix-MAINICON.ico is the build's icon set"
