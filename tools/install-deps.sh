#!/usr/bin/env bash
# Installs the Debian 12 packages Mefa-Pix builds, tests and benchmarks with,
# but only those that are missing. Uses sudo when not run as root.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libjpeg62-turbo-dev libspng-dev libgif-dev zlib1g-dev libstb-dev libwebp-dev
  librsvg2-dev libxml2-dev
  qt6-base-dev libgl-dev fonts-dejavu-core
  libgtest-dev libgmock-dev libbenchmark-dev
  time hyperfine
  desktop-file-utils appstream groff-base
  lintian
  python3-pil
  binutils-mingw-w64-x86-64
)
# --fuzz: clang and libFuzzer; --bench: the peers the benchmark scripts
# run beside ours (djpeg, rsvg-convert).
for option in "$@"; do
  case "$option" in
    --fuzz) packages+=(clang libclang-rt-14-dev) ;;
    --bench) packages+=(libjpeg-turbo-progs librsvg2-bin) ;;
  esac
done

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
echo "Installing: ${missing[*]}"
"${as_root[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq "${missing[@]}"
