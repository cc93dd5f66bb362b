#!/bin/sh
# How the window meets a Linux desktop: the desktop entry, the AppStream
# file, the manual pages and the installed tree. Exit 77 (skipped) when a
# validator is not installed; tools/install-deps.sh installs them.
#   desktop_integration_test.sh desktop-entry|appstream|manual-pages SOURCE_DIR APPSTREAM_ID
#   desktop_integration_test.sh installed-tree BUILD_DIR CMAKE APPSTREAM_ID
set -eu
what=$1

fail() { echo "FAIL: $*" >&2; exit 1; }
need() {
  command -v "$1" >/dev/null 2>&1 || { echo "SKIP: $1 not found (Debian package $2)"; exit 77; }
}
has_line() { grep -qx -- "$2" "$1" || fail "$1 has no line '$2'"; }
mentions() { grep -q -- "$2" "$1" || fail "$1 does not mention '$2'"; }

case $what in
  desktop-entry)
    need desktop-file-validate desktop-file-utils
    entry=$2/resources/mefa-pix.desktop
    desktop-file-validate "$entry" || fail "desktop-file-validate refused $entry"
    # Files from the file manager, and the picture types it offers us for.
    has_line "$entry" 'Exec=mefa-pix %F'
    has_line "$entry" 'MimeType=image/bmp;image/jpeg;image/gif;image/png;'
    ;;
  appstream)
    need appstreamcli appstream
    metainfo=$2/resources/mefa-pix.metainfo.xml
    appstreamcli validate --no-net "$metainfo" || fail "appstreamcli refused $metainfo"
    mentions "$metainfo" "<id>$3</id>"
    # The desktop entry is installed under the same id.
    mentions "$metainfo" "<launchable type=\"desktop-id\">$3.desktop</launchable>"
    # The screenshot is the one tools/screenshot.sh renders, kept in the tree.
    mentions "$metainfo" '/mefa-pix-window.png</image>'
    [ -s "$2/resources/screenshots/mefa-pix-window.png" ] || fail "resources/screenshots/mefa-pix-window.png is missing"
    mentions "$2/tools/screenshot.sh" 'mefa-pix-window.png'
    ;;
  manual-pages)
    need groff groff-base
    for page in "$2/resources/man/mefa-pix.1" "$2/resources/man/mefa-pix-convert.1"; do
      warnings=$(groff -man -ww -z -Tutf8 "$page" 2>&1) || fail "groff failed on $page"
      [ -z "$warnings" ] || fail "groff warns on $page: $warnings"
      mentions "$page" '^\.SH EXIT STATUS'
      mentions "$page" '^\.SH FILE TYPES'
      mentions "$page" 'in lower case'
      mentions "$page" '256 pixels'
    done
    mentions "$2/resources/man/mefa-pix-convert.1" '^\.B 2$'
    ;;
  installed-tree)
    need desktop-file-validate desktop-file-utils
    need appstreamcli appstream
    build=$2 cmake=$3 id=$4
    prefix=$(mktemp -d)
    trap 'rm -rf "$prefix"' EXIT
    "$cmake" --install "$build" --prefix "$prefix" >/dev/null || fail "cmake --install failed"
    for program in mefa-pix mefa-pix-convert; do
      [ -x "$prefix/bin/$program" ] || fail "bin/$program is missing"
      [ -s "$prefix/share/man/man1/$program.1" ] || fail "share/man/man1/$program.1 is missing"
    done
    # The program's icon set, every size a PNG of that size.
    for size in 16 20 24 32 40 48 64 96 256; do
      icon=$prefix/share/icons/hicolor/${size}x$size/apps/mefa-pix.png
      [ -s "$icon" ] || fail "the ${size}px icon is missing"
      header=$(head -c 24 "$icon" | od -An -tx1 | tr -d ' \n')
      [ "${header%%0000000d49484452*}" = 89504e470d0a1a0a ] || fail "the ${size}px icon is no PNG"
      side=$(printf '%08x' "$size")
      [ "${header#*49484452}" = "$side$side" ] || fail "the ${size}px icon is not $size x $size"
    done
    desktop-file-validate "$prefix/share/applications/$id.desktop" || fail "installed desktop entry refused"
    [ -s "$prefix/share/metainfo/$id.metainfo.xml" ] || fail "share/metainfo/$id.metainfo.xml is missing"
    # Also finds the launchable desktop entry and the icon in the tree.
    appstreamcli validate-tree --no-net "$prefix" || fail "appstreamcli refused the installed tree"
    "$prefix/bin/mefa-pix-convert" --version >/dev/null || fail "the installed mefa-pix-convert does not run"
    ;;
  *)
    fail "unknown check '$what'"
    ;;
esac
echo "ok: $what"
