#!/usr/bin/env bash
# Builds the Debian packages with cpack, checks them with lintian and, as
# root, installs them, runs the installed programs and purges them again.
#
#   tools/build-deb.sh [BUILD_DIR]      (default: build-deb)
#
# Writes BUILD_DIR/packages/mefa-pix{,-convert,-svg}_VERSION_amd64.deb.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build-deb}")
jobs=$(nproc 2>/dev/null || echo 2)

step() { printf '\n== %s\n' "$*"; }

step "Release build for the packages (Debian's hardening flags)"
# The compiler and linker flags Debian builds its own packages with.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
eval "$(dpkg-buildflags --export=sh)"
export CFLAGS="$CPPFLAGS $CFLAGS" CXXFLAGS="$CPPFLAGS $CXXFLAGS"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
  -DMEFA_BUILD_TESTS=OFF -DMEFA_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "$jobs"

step "Packages"
rm -rf "$build/packages"
(cd "$build" && cpack -G DEB >/dev/null)
packages=("$build"/packages/*.deb)
for deb in "${packages[@]}"; do
  printf '  %s  %s bytes\n' "$(basename "$deb")" "$(stat -c %s "$deb")"
  dpkg-deb -f "$deb" Depends Recommends | sed 's/^/    /'
done

step "lintian"
# Errors fail the build; warnings and notes are shown.
lintian --fail-on error --display-info "${packages[@]}"

step "Install, run and purge"
"$root/packaging/debian/install_test.sh" "$root" "${packages[@]}"
