#!/bin/sh
# Installs the Debian packages as a user would (apt-get install ./...deb),
# runs the installed programs, purges the packages and checks that nothing
# of them is left. Changes the machine, so only as root; otherwise, or when
# one of the packages is installed already, it says so and skips.
#   install_test.sh SOURCE_DIR PACKAGE.deb...
set -eu
source_dir=$1
shift

fail() { echo "FAIL: $*" >&2; exit 1; }
skip() { echo "SKIP: $*"; exit 0; }

[ "$(id -u)" -eq 0 ] || skip "installing packages needs root; the packages were not installed"
names=
for deb in "$@"; do
  names="$names $(dpkg-deb -f "$deb" Package)"
done
status_of() { dpkg-query -W -f='${db:Status-Status}' "$1" 2>/dev/null || echo not-installed; }
for name in $names; do
  [ "$(status_of "$name")" = not-installed ] || skip "$name is installed on this machine already; left alone"
done

work=$(mktemp -d)
purge() {
  DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq -o DPkg::Lock::Timeout=300 $names >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap purge EXIT

# Every path the packages hold, and which of them the machine had before.
for deb in "$@"; do
  dpkg-deb --fsys-tarfile "$deb" | tar -t | sed 's|^\./|/|; s|/$||' | grep -v '^$'
done | sort -u >"$work/paths"
while read -r path; do
  [ -e "$path" ] && echo "$path"
done <"$work/paths" >"$work/existing" || true

debs=
for deb in "$@"; do
  debs="$debs $(realpath "$deb")"
done
# shellcheck disable=SC2086 # one argument per package
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq -o DPkg::Lock::Timeout=300 $debs >/dev/null ||
  fail "apt-get install refused the packages"

version=$(dpkg-deb -f "$1" Version)
/usr/bin/mefa-pix-convert --version | grep -qF "$version" || fail "the installed mefa-pix-convert does not say $version"
cp "$source_dir/resources/icons/mefa-pix-32.png" "$work/picture.png"
/usr/bin/mefa-pix-convert "$work/picture.png" >/dev/null || fail "the installed mefa-pix-convert failed on a PNG"
is_icon() { [ "$(head -c 4 "$1" | od -An -tx1 | tr -d ' \n')" = 00000100 ]; }
is_icon "$work/picture.ico" || fail "no icon from the installed mefa-pix-convert"
# The SVG module is found where the package put it, beside /usr/bin.
if [ -e /usr/bin/mefa-pix ] && echo " $names " | grep -q ' mefa-pix-svg '; then
  printf '%s\n' '<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16">' \
    '<rect width="16" height="16" fill="#2a7"/></svg>' >"$work/drawing.svg"
  /usr/bin/mefa-pix-convert --sizes 16,32 "$work/drawing.svg" >/dev/null ||
    fail "the installed mefa-pix-convert could not draw an SVG"
  is_icon "$work/drawing.ico" || fail "no icon from the SVG"
fi
if [ -e /usr/bin/mefa-pix ]; then
  /usr/bin/mefa-pix --version | grep -qF "$version" || fail "the installed mefa-pix does not start"
fi

trap 'rm -rf "$work"' EXIT
DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq -o DPkg::Lock::Timeout=300 $names >/dev/null ||
  fail "apt-get purge failed"
for name in $names; do
  [ "$(status_of "$name")" = not-installed ] || fail "$name is still known to dpkg after the purge"
done
while read -r path; do
  grep -qxF "$path" "$work/existing" && continue
  [ ! -e "$path" ] || fail "$path is left after the purge"
done <"$work/paths"
echo "ok: installed, ran and purged:$names"
