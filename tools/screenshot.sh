#!/bin/sh
# Renders the main window to a PNG without a desktop (Qt's offscreen
# platform), so the layout can be looked at anywhere. Any further
# arguments go to the window (e.g. --sizes windows PICTURE, to show the
# preview band of the set it makes).
#   tools/screenshot.sh [BUILD_DIR] [OUTPUT] [ARGUMENT...]
# defaults: build-gui and BUILD_DIR/mefa-pix-window.png
set -eu
cd "$(dirname "$0")/.."
build_dir=${1:-build-gui}
output=${2:-$build_dir/mefa-pix-window.png}
[ $# -gt 2 ] && shift 2 || set --
if [ ! -f "$build_dir/CMakeCache.txt" ]; then
  cmake -S . -B "$build_dir" -G Ninja >/dev/null
fi
cmake --build "$build_dir" --target mefa-pix-screenshot >/dev/null
QT_QPA_PLATFORM=offscreen "$build_dir/mefa-pix-screenshot" "$output" "$@"
echo "$output"
