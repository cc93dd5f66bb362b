#!/bin/sh
# Start-up time of the window: from launching mefa-pix to its window shown
# and painted, on Qt's offscreen platform. MEFA_PIX_EXIT_AFTER_SHOWN=1 makes
# the program close its window right after the first paint (a test and
# benchmark aid), so each run measures start-up plus an ordinary close.
#   bench/startup.sh [BUILD_DIR]      (default: build-gui)
set -eu
cd "$(dirname "$0")/.."
build_dir=${1:-build-gui}
if [ ! -f "$build_dir/CMakeCache.txt" ]; then
  cmake -S . -B "$build_dir" -G Ninja >/dev/null
fi
cmake --build "$build_dir" --target mefa-pix >/dev/null

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
chmod 700 "$scratch"
QT_QPA_PLATFORM=offscreen MEFA_PIX_EXIT_AFTER_SHOWN=1 XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$scratch} \
  hyperfine --warmup 3 --runs 40 --shell=none --export-json "$scratch/report.json" "$build_dir/mefa-pix"
median=$(sed -n 's/.*"median": *\([0-9.eE+-]*\).*/\1/p' "$scratch/report.json" | head -n 1)
awk -v seconds="$median" 'BEGIN { printf "median start-up: %.1f ms\n", seconds * 1000 }'
