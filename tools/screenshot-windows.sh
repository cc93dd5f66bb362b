#!/bin/sh
# Renders the Windows window under Wine on a display of its own (Xvfb) to a
# PNG: xwd dumps the window, tools/xwd_to_png.py turns it into a PNG.
# Further arguments go to mefa-pix.exe (e.g. --sizes windows PICTURE, for
# the preview band of that picture's set).
#   tools/screenshot-windows.sh WINDOWS_BUILD_DIR OUTPUT.png [ARGUMENT...]
# Needs xvfb, x11-apps (xwd) and x11-utils (xwininfo); WINEPREFIX as the
# Windows build has it (default WINDOWS_BUILD_DIR/../wine).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "$1")
output=$(realpath -m "$2")
shift 2
export WINEPREFIX=${WINEPREFIX:-$(realpath -m "$build/../wine")} WINEDEBUG=-all
. "$root/tools/wine_locale.sh"
use_utf8_locale_for_wine
# A server of the prefix still running keeps its desktop on another display.
/usr/lib/wine/wineserver -k >/dev/null 2>&1 || true
/usr/lib/wine/wineserver -w >/dev/null 2>&1 || true
display=:$((90 + $$ % 9))
Xvfb "$display" -screen 0 800x600x24 >/dev/null 2>&1 &
server=$!
trap 'kill $program $server 2>/dev/null || true' EXIT
sleep 2
DISPLAY=$display /usr/lib/wine/wine64 "$build/mefa-pix.exe" "$@" >/dev/null 2>&1 &
program=$!
window=
for _ in $(seq 1 120); do
  window=$(DISPLAY=$display xwininfo -root -tree | awk '/"Mefa-pix"/ {print $1; exit}')
  [ -n "$window" ] && break
  sleep 0.5
done
[ -n "$window" ] || { echo "no window" >&2; exit 1; }
# Time for the pictures to convert and the band to be drawn.
sleep "${MEFA_SCREENSHOT_WAIT:-8}"
DISPLAY=$display xwd -silent -id "$window" -out "$output.xwd"
python3 "$root/tools/xwd_to_png.py" "$output.xwd" "$output"
rm -f "$output.xwd"
echo "$output"
