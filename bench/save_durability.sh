#!/usr/bin/env bash
# Price of the disk syncs in a save: median wall time of a save with and
# without fsync (file before the rename, folder after), same run, same
# folder, and their ratio per size.
#   bench/save_durability.sh [BUILD_DIR] [FOLDER_ON_DISK]
# FOLDER_ON_DISK defaults to the build folder; a tmpfs would hide the cost.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
folder=${2:-$build}
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -G Ninja >/dev/null
fi
cmake --build "$build" -j2 --target save_bench >/dev/null
printf 'file system of %s: %s\n' "$folder" "$(stat -f -c %T "$folder")"
report=$(mktemp)
trap 'rm -f "$report"' EXIT
MEFA_SAVE_BENCH_DIR=$folder "$build/bench/save_bench" --benchmark_repetitions=7 --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null >"$report"
# name,iterations,real_time,... ; keep the medians, in microseconds
awk -F, '
  $1 ~ /_median"?$/ {
    gsub(/"/, "", $1); split($1, part, "/"); kind = part[1]; size = part[2]
    time[kind, size] = $3; sizes[size] = 1
  }
  END {
    printf "%10s %14s %14s %8s\n", "bytes", "synced us", "unsynced us", "ratio"
    for (size in sizes) {
      s = time["BM_SaveSynced", size]; u = time["BM_SaveUnsynced", size]
      printf "%10d %14.1f %14.1f %7.1fx\n", size, s, u, s / u
    }
  }' "$report" | sort -n
