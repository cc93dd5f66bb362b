#!/usr/bin/env bash
# Builds and runs every test: the normal build, then the same suite under
# AddressSanitizer and UndefinedBehaviorSanitizer, then the Debian packages
# (lintian, and as root install, run, purge), then the Windows build.
# Each phase's time is said when it ends.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)

phase_start=$SECONDS
phase_done() {
  printf '\n== %s: %d s\n' "$1" $((SECONDS - phase_start))
  phase_start=$SECONDS
}

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"
phase_done "Linux build and suite"

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMEFA_SANITIZE=ON
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs"
phase_done "Sanitizer build and suite"

tools/build-deb.sh build-deb
phase_done "Debian packages"

# The Windows build, its suite under Wine, and the comparison with the
# Linux companion just built.
MEFA_LINUX_BUILD=build tools/build-windows.sh build-windows
phase_done "Windows build, suite and installer"
