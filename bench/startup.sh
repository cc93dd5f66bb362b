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
  cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build_dir" --target mefa-pix >/dev/null
report=$(mktemp)
trap 'rm -f "$report"' EXIT
QT_QPA_PLATFORM=offscreen MEFA_PIX_EXIT_AFTER_SHOWN=1 XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)} \
  hyperfine --warmup 3 --runs 30 --shell=none --export-json "$report" "$build_dir/mefa-pix"
python3 -c 'import json,sys; r=json.load(open(sys.argv[1]))["results"][0]; print("median start-up: %.1f ms" % (r["median"]*1000))' "$report"
