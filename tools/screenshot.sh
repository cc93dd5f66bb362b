#!/bin/sh
# Renders the main window to a PNG without a desktop (Qt's offscreen
# platform), so the layout can be looked at anywhere.
#   tools/screenshot.sh [BUILD_DIR] [OUTPUT]
# defaults: build-gui and BUILD_DIR/mefa-pix-window.png
set -eu
cd "$(dirname "$0")/.."
build_dir=${1:-build-gui}
output=${2:-$build_dir/mefa-pix-window.png}
if [ ! -f "$build_dir/CMakeCache.txt" ]; then
  cmake -S . -B "$build_dir" -G Ninja >/dev/null
fi
cmake --build "$build_dir" --target mefa-pix-screenshot >/dev/null
QT_QPA_PLATFORM=offscreen "$build_dir/mefa-pix-screenshot" "$output"
echo "$output"
