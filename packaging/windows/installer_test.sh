#!/usr/bin/env bash
# The Windows installer under Wine, in a fresh prefix: a silent install
# (default folder, /PATH=1), what it put in place, the installed programs
# on a picture, an upgrade over it, a silent uninstall that leaves the
# registry and the user's files as they were; then /D= with a PATH too
# long to change safely.
#   installer_test.sh SETUP.exe PICTURE.png WORK_DIR
set -euo pipefail
setup=$(realpath "$1") picture=$(realpath "$2") work=$(realpath -m "$3")
wine=/usr/lib/wine/wine64
export WINEPREFIX=$work/prefix WINEDEBUG=-all
. "$(dirname "$0")/../../tools/wine_locale.sh"
use_utf8_locale_for_wine
# No desktop menus or file associations on the host from the shortcut.
export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=;mshtml="

fail() { echo "FAIL: $*" >&2; exit 1; }
win() { "$wine" "$@" </dev/null; }
# Waits for every program of the prefix (the uninstaller goes on from a copy in TEMP).
settle() { /usr/lib/wine/wineserver -w; }
unix_path() { win winepath -u "$1" 2>/dev/null | tr -d '\r'; }
# HKCU as reg lists it; value() reads one value from the last listing as
# "TYPE data" (or "TYPE" when it has no data).
list_registry() { win reg query HKCU /s 2>/dev/null | tr -d '\r' >"$work/listing"; }
value() {
  local key=${1/#HKCU\\/HKEY_CURRENT_USER\\} name=$2
  [ "$name" = "@" ] && name="(Default)"
  KEY=$key NAME=$name awk '
    BEGIN { key = ENVIRON["KEY"]; name = ENVIRON["NAME"] }
    /^HKEY_/ { inside = (tolower($0) == tolower(key)); next }
    inside && substr($0, 1, 4) == "    " {
      line = substr($0, 5); split_at = index(line, "    ")
      if (substr(line, 1, split_at - 1) != name) next
      rest = substr(line, split_at + 4); sub(/    /, " ", rest); sub(/ +$/, "", rest)
      print rest; exit
    }' "$work/listing"
}
expect_value() {
  local got
  got=$(value "$1" "$2")
  [ "$got" = "$3" ] || fail "$1 [$2] is '$got', expected '$3'"
}
# Runs a command line as Windows splits it: spaces separate, quotes group
# (the strings here have no backslash before a quote).
run_command_line() {
  local line=$1 words=() word='' quoted=0 started=0 i c
  for ((i = 0; i < ${#line}; i++)); do
    c=${line:i:1}
    if [ "$c" = '"' ]; then
      quoted=$((1 - quoted)) started=1
    elif [ "$c" = ' ' ] && [ $quoted -eq 0 ]; then
      [ $started -eq 1 ] && words+=("$word")
      word='' started=0
    else
      word+=$c started=1
    fi
  done
  [ $started -eq 1 ] && words+=("$word")
  win "${words[@]}"
}
# HKCU as text, for before/after comparisons.
export_user_registry() {
  win reg export HKEY_CURRENT_USER 'Z:'"$(echo "$work/hkcu.reg" | tr / '\\')" /y >/dev/null
  iconv -f UTF-16LE -t UTF-8 "$work/hkcu.reg" | tr -d '\r' >"$1"
}
# The user's files, but for TEMP: the uninstaller runs from a copy there,
# which Windows deletes at the next start.
user_files() { (cd "$user_dir" && find . -path "./${temp_dir#"$user_dir"/}" -prune -o -print | sort); }
# The icon's header: reserved 0, type 1, and the number of images.
icon_images() {
  [ "$(head -c 4 "$1" | od -An -tx1 | tr -d ' \n')" = 00000100 ] || fail "$1 is not an icon"
  od -An -tu2 -j4 -N2 "$1" | tr -d ' '
}

# A fresh prefix; a server left from an earlier run goes first.
[ -d "$WINEPREFIX" ] && { /usr/lib/wine/wineserver -k 2>/dev/null || true; /usr/lib/wine/wineserver -w 2>/dev/null || true; }
rm -rf "$work"
mkdir -p "$work"
trap '/usr/lib/wine/wineserver -k >/dev/null 2>&1 || true' EXIT
win wineboot --init >/dev/null 2>&1 || true
settle
# A variable of the prefix's user. Now and then the emulator ends a program
# before it prints anything: an empty answer is asked again.
user_variable() {
  local value='' attempt
  for attempt in 1 2 3; do
    value=$(win cmd /c echo "%$1%" | tr -d '\r')
    [ -n "$value" ] && [ "$value" != "%$1%" ] && break
  done
  [ -n "$value" ] || fail "the prefix does not say its %$1%"
  printf '%s' "$value"
}
user_name=$(user_variable USERNAME)
user_dir=$(unix_path 'C:\users\'"$user_name")
[ -d "$user_dir" ] && [ "$(basename "$user_dir")" = "$user_name" ] || fail "no user folder in the new prefix"
temp_name=$(user_variable TEMP)
temp_dir=$(unix_path "$temp_name")
temp_dir=${temp_dir%/}

# The user's own settings that must come through untouched.
win reg add 'HKCU\Environment' /v Path /t REG_EXPAND_SZ /d 'C:\Tools;%USERPROFILE%\bin' /f >/dev/null
win reg add 'HKCU\Software\Classes\.png' /ve /d pngfile /f >/dev/null
export_user_registry "$work/before.reg"
user_files >"$work/before.files"

echo "-- silent install, default folder, /PATH=1"
start=$(date +%s%N)
win "$setup" /S /PATH=1
settle
echo "   took $((($(date +%s%N) - start) / 1000000)) ms under Wine"
install_dir='C:\users\'"$(basename "$user_dir")"'\AppData\Local\Programs\Mefa-Pix'
dir=$(unix_path "$install_dir")
for file in mefa-pix.exe mefa-pix-convert.exe README.txt LICENSE.txt THIRD-PARTY-NOTICES.txt uninstall.exe; do
  [ -s "$dir/$file" ] || fail "$install_dir\\$file is missing"
done
shortcut="$user_dir/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Mefa-Pix.lnk"
[ -s "$shortcut" ] || fail "no Start menu shortcut"
strings -a -el "$shortcut" | grep -qF 'mefa-pix.exe' || strings -a "$shortcut" | grep -qF 'mefa-pix.exe' ||
  fail "the shortcut does not lead to mefa-pix.exe"

list_registry
window="\"$install_dir\\mefa-pix.exe\""
classes='HKCU\Software\Classes'
for ext in .bmp .jpg .jpeg .gif .png .webp; do
  verbs="$classes\\SystemFileAssociations\\$ext\\shell"
  expect_value "$verbs\\MefaPix.MakeIcon" MUIVerb "REG_SZ Make icon"
  expect_value "$verbs\\MefaPix.MakeIcon" MultiSelectModel "REG_SZ Player"
  expect_value "$verbs\\MefaPix.MakeIcon\\command" @ "REG_SZ $window \"%1\""
  expect_value "$verbs\\MefaPix.MakeIconSet" MUIVerb "REG_SZ Make icon set"
  expect_value "$verbs\\MefaPix.MakeIconSet" MultiSelectModel "REG_SZ Player"
  expect_value "$verbs\\MefaPix.MakeIconSet\\command" @ "REG_SZ $window --sizes windows \"%1\""
  expect_value "$classes\\$ext\\OpenWithProgids" MefaPix.Picture "REG_NONE"
  expect_value "$classes\\Applications\\mefa-pix.exe\\SupportedTypes" "$ext" "REG_SZ"
done
# Offered, never made the default.
expect_value "$classes\\.png" @ "REG_SZ pngfile"
expect_value "$classes\\Applications\\mefa-pix.exe" FriendlyAppName "REG_SZ Mefa-Pix"
expect_value "$classes\\Applications\\mefa-pix.exe\\shell\\open\\command" @ "REG_SZ $window \"%1\""
expect_value "$classes\\MefaPix.Picture\\shell\\open\\command" @ "REG_SZ $window \"%1\""

uninstall='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Mefa-Pix'
expect_value "$uninstall" DisplayName "REG_SZ Mefa-Pix"
expect_value "$uninstall" Publisher "REG_SZ Mefa-Pix team"
expect_value "$uninstall" DisplayIcon "REG_SZ $install_dir\\mefa-pix.exe,0"
expect_value "$uninstall" InstallLocation "REG_SZ $install_dir"
expect_value "$uninstall" UninstallString "REG_SZ \"$install_dir\\uninstall.exe\""
expect_value "$uninstall" QuietUninstallString "REG_SZ \"$install_dir\\uninstall.exe\" /S"
value "$uninstall" DisplayVersion | grep -qE '^REG_SZ [0-9]+\.[0-9]+\.[0-9]+\.[0-9]+$' || fail "no DisplayVersion"
size=$(value "$uninstall" EstimatedSize)
[[ $size =~ ^REG_DWORD\ 0x[0-9a-f]+$ ]] && [ $((${size#REG_DWORD })) -gt 100 ] || fail "EstimatedSize is '$size'"
expect_value 'HKCU\Environment' Path "REG_EXPAND_SZ C:\\Tools;%USERPROFILE%\\bin;$install_dir"

echo "-- the installed programs on a picture"
pictures="$user_dir/My Pictures"
mkdir -p "$pictures"
cp "$picture" "$pictures/cat photo.png"
picture_win='C:\users\'"$(basename "$user_dir")"'\My Pictures\cat photo.png'
win "$dir/mefa-pix-convert.exe" --sizes windows "$picture_win" >/dev/null || fail "mefa-pix-convert.exe --sizes windows failed"
[ "$(icon_images "$pictures/cat photo.ico")" -ge 2 ] || fail "the icon set has fewer than two images"
rm "$pictures/cat photo.ico"
# The verb's own command line, quoting included, given to the companion
# (the window takes the same arguments but stays open).
command=$(value "$classes\\SystemFileAssociations\\.png\\shell\\MefaPix.MakeIconSet\\command" @)
command=${command#REG_SZ }
command=${command/mefa-pix.exe/mefa-pix-convert.exe}
command=${command/\%1/$picture_win}
run_command_line "$command" >/dev/null || fail "the verb's command line failed: $command"
[ "$(icon_images "$pictures/cat photo.ico")" -ge 2 ] || fail "no icon set from the verb's command line"
rm -r "$pictures"

echo "-- upgrade over it"
echo "mine" >"$dir/notes.txt"
win "$setup" /S
settle
[ -s "$dir/mefa-pix-convert.exe" ] && [ -s "$dir/uninstall.exe" ] || fail "the upgrade lost the programs"
[ "$(cat "$dir/notes.txt")" = mine ] || fail "the upgrade lost the user's file"
list_registry
# The PATH choice is kept, and the folder is there once.
expect_value 'HKCU\Environment' Path "REG_EXPAND_SZ C:\\Tools;%USERPROFILE%\\bin;$install_dir"

echo "-- silent uninstall"
quiet=$(value "$uninstall" QuietUninstallString)
run_command_line "${quiet#REG_SZ }"
settle
[ "$(ls -A "$dir")" = notes.txt ] || fail "left in the install folder: $(ls -A "$dir" | tr '\n' ' ')"
# The user's file kept the folder and so its parent, made by the install.
rm "$dir/notes.txt" && rmdir "$dir" "$(dirname "$dir")"
export_user_registry "$work/after.reg"
diff -u "$work/before.reg" "$work/after.reg" || fail "the registry differs from before the install"
user_files >"$work/after.files"
diff -u "$work/before.files" "$work/after.files" || fail "files differ from before the install"

echo "-- /D= with spaces, /PATH=1 with a PATH too long to change safely"
long_path="C:\\Tools$(printf ';C:\\a-folder-of-tools-%03d' $(seq 1 45))"
win reg add 'HKCU\Environment' /v Path /t REG_EXPAND_SZ /d "$long_path" /f >/dev/null
export_user_registry "$work/before.reg"
# As a script would write it: /D= last and unquoted, spaces and all (wine
# itself would quote an argument with spaces).
printf '@"%s" /S /PATH=1 /D=C:\\Program Files (mine)\\Mefa Pix\r\n' "$(win winepath -w "$setup" | tr -d '\r')" \
  >"$work/install.bat"
win cmd /c "$(win winepath -w "$work/install.bat" | tr -d '\r')"
settle
other=$(unix_path 'C:\Program Files (mine)\Mefa Pix')
[ -s "$other/mefa-pix.exe" ] || fail "nothing installed in the /D= folder"
list_registry
expect_value "$uninstall" InstallLocation 'REG_SZ C:\Program Files (mine)\Mefa Pix'
expect_value 'HKCU\Environment' Path "REG_EXPAND_SZ $long_path"
expect_value "$classes\\SystemFileAssociations\\.jpg\\shell\\MefaPix.MakeIconSet\\command" @ \
  'REG_SZ "C:\Program Files (mine)\Mefa Pix\mefa-pix.exe" --sizes windows "%1"'
win "$other/uninstall.exe" /S
settle
[ ! -e "$other" ] || fail "the /D= folder is left after the uninstall"
export_user_registry "$work/after.reg"
diff -u "$work/before.reg" "$work/after.reg" || fail "the registry differs from before the second install"
echo "ok: installer"
