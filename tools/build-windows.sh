#!/usr/bin/env bash
# Builds Mefa-Pix for 64-bit Windows on Debian 12, runs its test suite under
# Wine, writes mefa-pix-windows-x86_64.zip and the installer
# mefa-pix-setup-x86_64.exe, and tests the installer under Wine.
#
#   tools/build-windows.sh [BUILD_DIR]      (default: build-windows)
#
# The picture libraries are built from Debian's own source packages, fetched
# with apt-get source through a private source list (the machine's own
# archive, deb-src instead of deb), into BUILD_DIR/deps, and reused on the
# next run. zlib comes prebuilt from libz-mingw-w64-dev.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build-windows}")
deps=$build/deps
prefix=$deps/prefix
jobs=$(nproc 2>/dev/null || echo 2)
host=x86_64-w64-mingw32
wine_loader=/usr/lib/wine/wine64
export WINEPREFIX=$build/wine
export WINEDEBUG=-all
. "$root/tools/wine_locale.sh"

step() { printf '\n== %s\n' "$*"; }

install_missing() {
  local packages=(
    cmake ninja-build pkg-config nasm dpkg-dev zip nsis
    g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 libz-mingw-w64-dev
    wine64 googletest xvfb xauth
    # the Linux companion the Windows one is compared with
    build-essential libjpeg62-turbo-dev libspng-dev libgif-dev zlib1g-dev libstb-dev libwebp-dev
  ) missing=() package
  for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return
  local as_root=()
  [ "$(id -u)" -eq 0 ] || as_root=(sudo)
  echo "Installing: ${missing[*]}"
  "${as_root[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq "${missing[@]}"
}

# deb-src entries of the machine's own Debian archives, in both source-list
# formats; other archives the machine may list are left out.
write_source_list() {
  local out=$deps/apt/sources.d
  mkdir -p "$out" "$deps/apt/lists/partial"
  rm -f "$out"/*
  local file
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$file" ] || continue
    grep -E '^[[:space:]]*deb[[:space:]].*/debian(-security)?/?[[:space:]]' "$file" |
      sed 's/^[[:space:]]*deb[[:space:]]/deb-src /' >>"$out/derived.list" || true
  done
  for file in /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] && grep -qE '^URIs:.*/debian(-security)?/?([[:space:]]|$)' "$file" || continue
    sed 's/^Types:.*\bdeb\b.*$/Types: deb-src/' "$file" >"$out/$(basename "$file")"
  done
}

fetch_sources() {
  local wanted=(libjpeg-turbo libspng giflib libstb libwebp) missing=() name
  for name in "${wanted[@]}"; do
    compgen -G "$deps/src/$name-[0-9]*/" >/dev/null || missing+=("$name")
  done
  [ ${#missing[@]} -eq 0 ] && return
  step "Fetching Debian sources: ${missing[*]}"
  write_source_list
  local apt=(-o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$deps/apt/sources.d"
             -o "Dir::State::Lists=$deps/apt/lists" -o APT::Sandbox::User=root)
  apt-get "${apt[@]}" update -qq
  mkdir -p "$deps/src"
  (cd "$deps/src" && apt-get "${apt[@]}" source -qq "${missing[@]}")
}

source_of() { compgen -G "$deps/src/$1-[0-9]*/" | head -n 1; }

cross_cmake() {
  local source=$1 binary=$2
  shift 2
  cmake -S "$source" -B "$binary" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" -DMEFA_WINDOWS_PREFIX="$prefix" \
    -DCMAKE_INSTALL_PREFIX="$prefix" "$@" >/dev/null
  cmake --build "$binary" -j "$jobs" >/dev/null
  cmake --install "$binary" >/dev/null
}

build_libraries() {
  mkdir -p "$prefix/include" "$prefix/lib"
  if [ ! -f "$prefix/lib/libjpeg.a" ]; then
    step "libjpeg-turbo (with its SIMD code)"
    cross_cmake "$(source_of libjpeg-turbo)" "$deps/build/libjpeg-turbo" \
      -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=ON -DWITH_TURBOJPEG=OFF -DWITH_JPEG8=OFF
  fi
  if [ ! -f "$prefix/lib/libspng.a" ]; then
    # One C file; its own CMake project cannot build the static library alone.
    # zlib is left out of Libs: the build links the static one itself.
    step "libspng"
    local spng object_dir=$deps/build/libspng
    spng=$(source_of libspng)
    mkdir -p "$object_dir" "$prefix/lib/pkgconfig"
    $host-gcc-posix -O2 -DSPNG_STATIC -c "$spng/spng/spng.c" -o "$object_dir/spng.o"
    $host-ar rcs "$prefix/lib/libspng.a" "$object_dir/spng.o"
    cp "$spng/spng/spng.h" "$prefix/include/"
    printf '%s\n' "prefix=$prefix" 'Name: spng' 'Description: PNG decoding and encoding' \
      "Version: $(basename "$spng" | sed 's/^libspng-//')" 'Requires:' \
      "Cflags: -I$prefix/include -DSPNG_STATIC" "Libs: -L$prefix/lib -lspng" >"$prefix/lib/pkgconfig/spng.pc"
  fi
  if [ ! -f "$prefix/lib/libgif.a" ]; then
    step "giflib"
    local gif object_dir=$deps/build/giflib
    gif=$(source_of giflib)
    mkdir -p "$object_dir"
    local sources=(dgif_lib.c egif_lib.c gifalloc.c gif_err.c gif_font.c gif_hash.c openbsd-reallocarray.c quantize.c)
    local objects=() file
    for file in "${sources[@]}"; do
      $host-gcc-posix -O2 -c "$gif/$file" -o "$object_dir/${file%.c}.o"
      objects+=("$object_dir/${file%.c}.o")
    done
    $host-ar rcs "$prefix/lib/libgif.a" "${objects[@]}"
    cp "$gif/gif_lib.h" "$prefix/include/"
  fi
  if [ ! -f "$prefix/lib/libwebpdemux.a" ]; then
    step "libwebp (the libraries only, no tools)"
    cross_cmake "$(source_of libwebp)" "$deps/build/libwebp" -DBUILD_SHARED_LIBS=OFF \
      -DWEBP_BUILD_ANIM_UTILS=OFF -DWEBP_BUILD_CWEBP=OFF -DWEBP_BUILD_DWEBP=OFF -DWEBP_BUILD_GIF2WEBP=OFF \
      -DWEBP_BUILD_IMG2WEBP=OFF -DWEBP_BUILD_VWEBP=OFF -DWEBP_BUILD_WEBPINFO=OFF -DWEBP_BUILD_WEBPMUX=OFF \
      -DWEBP_BUILD_EXTRAS=OFF
  fi
  if [ ! -f "$prefix/include/stb/stb_image_resize.h" ]; then
    step "stb headers"
    mkdir -p "$prefix/include/stb"
    cp "$(source_of libstb)"/*.h "$prefix/include/stb/"
  fi
  if [ ! -f "$prefix/lib/libgtest.a" ]; then
    step "GoogleTest (Debian's googletest sources)"
    cross_cmake /usr/src/googletest "$deps/build/googletest" -Dgtest_disable_pthreads=OFF
  fi
}

start_wine() {
  step "Wine prefix $WINEPREFIX (display $DISPLAY)"
  # A server left by an earlier run (one interrupted, or a second run in the
  # same folder) keeps the desktop it made on a display that is gone, and
  # every window would then fail: this run's server is its own.
  /usr/lib/wine/wineserver -k >/dev/null 2>&1 || true
  /usr/lib/wine/wineserver -w >/dev/null 2>&1 || true
  [ -d "$WINEPREFIX" ] || "$wine_loader" wineboot --init >/dev/null 2>&1 </dev/null || true
  # One server for the whole run, so that each test starts quickly.
  /usr/lib/wine/wineserver -p || true  # already running after wineboot
  # Wine's background services (started by the first program of a server)
  # keep the standard streams they were started with. Started here, they
  # hold /dev/null; started by a test listing during the build, they would
  # hold its output pipe open and the build would wait for them to end.
  "$wine_loader" wineboot >/dev/null 2>&1 </dev/null || true
  trap '/usr/lib/wine/wineserver -k >/dev/null 2>&1 || true' EXIT
}

# The Linux companion, for the comparison of outputs: MEFA_LINUX_BUILD's
# when given (CI passes its Linux build), else one built here.
build_linux_companion() {
  linux_companion=${MEFA_LINUX_BUILD:+$(realpath -m "$MEFA_LINUX_BUILD")/mefa-pix-convert}
  if [ -n "$linux_companion" ] && [ -x "$linux_companion" ]; then return; fi
  step "The Linux companion, to compare with"
  cmake -S "$root" -B "$build/linux" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DMEFA_BUILD_GUI=OFF -DMEFA_BUILD_TESTS=OFF -DMEFA_BUILD_BENCH=OFF >/dev/null
  cmake --build "$build/linux" -j "$jobs" --target mefa-pix-convert >/dev/null
  linux_companion=$build/linux/mefa-pix-convert
}

build_programs() {
  step "Mefa-Pix for Windows"
  cmake -S "$root" -B "$build/mefa" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" -DMEFA_WINDOWS_PREFIX="$prefix" \
    "-DMEFA_WINE_RUNNER=env;${LC_ALL:+LC_ALL=$LC_ALL;}WINEPREFIX=$WINEPREFIX;WINEDEBUG=-all;$wine_loader" \
    -DMEFA_LINUX_CONVERTER="$linux_companion" -DMEFA_BUILD_GUI=ON -DMEFA_BUILD_BENCH=OFF
  cmake --build "$build/mefa" -j "$jobs"
}

run_tests() {
  step "Test suite under Wine"
  # Now and then the emulator ends a program before its main runs, with no
  # output at all; such a test gets a second run, and one failing twice fails.
  ctest --test-dir "$build/mefa" --output-on-failure -j "$jobs" --repeat until-pass:2
}

write_zip() {
  step "Zip"
  local stage=$build/zip/mefa-pix
  rm -rf "$build/zip" && mkdir -p "$stage"
  cp "$build/mefa/mefa-pix-convert.exe" "$stage/"
  [ -f "$build/mefa/mefa-pix.exe" ] && cp "$build/mefa/mefa-pix.exe" "$stage/"
  # Text files as Windows editors expect them.
  sed 's/$/\r/' "$root/README.md" >"$stage/README.txt"
  sed 's/$/\r/' "$root/LICENSE" >"$stage/LICENSE.txt"
  sed 's/$/\r/' "$root/THIRD-PARTY-NOTICES.txt" >"$stage/THIRD-PARTY-NOTICES.txt"
  rm -f "$build/mefa-pix-windows-x86_64.zip"
  (cd "$build/zip" && zip -q -X -r "$build/mefa-pix-windows-x86_64.zip" mefa-pix)
  echo "Wrote $build/mefa-pix-windows-x86_64.zip:"
  (cd "$build/zip" && find mefa-pix -type f -printf '  %p  %s bytes\n' | sort)
}

# The installer, from the zip's files, with Debian's makensis.
write_installer() {
  step "Installer"
  local version
  version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/mefa/CMakeCache.txt")
  makensis -V2 -DVERSION="$version" -DSTAGE="$build/zip/mefa-pix" \
    -DICON="$build/mefa/window/generated/mefa-pix-set.ico" \
    -DOUTFILE="$build/mefa-pix-setup-x86_64.exe" "$root/packaging/windows/mefa-pix.nsi"
  echo "Wrote $build/mefa-pix-setup-x86_64.exe: $(stat -c %s "$build/mefa-pix-setup-x86_64.exe") bytes"
}

# Now and then the emulator fails to start one of the test's many programs
# (no output, or cmd saying it cannot find the program): as for the suite,
# a failing run gets a second one, in a fresh prefix, and failing twice fails.
test_installer() {
  step "Installer under Wine (a fresh prefix)"
  local run
  for run in 1 2; do
    "$root/packaging/windows/installer_test.sh" "$build/mefa-pix-setup-x86_64.exe" \
      "$root/resources/icons/mefa-pix-256.png" "$build/installer-test" && return 0
    [ $run -eq 1 ] && step "Installer under Wine: failed once, run again"
  done
  return 1
}

# Everything that runs Wine shares one display of its own (xvfb-run picks
# a free one), so the desktop that Wine's first program makes is the one
# the window tests draw on.
if [ "${MEFA_WINDOWS_STAGE:-}" != under-display ]; then
  install_missing
  use_utf8_locale_for_wine
  fetch_sources
  build_libraries
  build_linux_companion
  MEFA_WINDOWS_STAGE=under-display MEFA_LINUX_COMPANION=$linux_companion exec xvfb-run -a "$0" "$build"
fi
linux_companion=$MEFA_LINUX_COMPANION
start_wine
build_programs
run_tests
write_zip
write_installer
test_installer
