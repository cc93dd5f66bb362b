#!/usr/bin/env bash
# The Windows installer under Wine, in a fresh prefix: a silent install
# (default folder, /PATH=1), what it put in place, the installed programs
# on a picture, an upgrade over it, a silent uninstall that leaves the
# registry and the user's files as they were (empty keys and folders the
# user had included); a folder holding the user's own files; /D= into new
# folders; PATHs of every length around what the installer can hold.
#   installer_test.sh SETUP.exe PICTURE.png WORK_DIR [PHASE...]
# PHASE: default, foreign, folders, path-lengths, path-grown (all by default).
set -euo pipefail
setup=$(realpath "$1") picture=$(realpath "$2") work=$(realpath -m "$3")
shift 3
phases=("$@")
[ ${#phases[@]} -gt 0 ] || phases=(default foreign folders path-lengths path-grown)
wine=/usr/lib/wine/wine64
export WINEPREFIX=$work/prefix WINEDEBUG=-all
. "$(dirname "$0")/../../tools/wine_locale.sh"
use_utf8_locale_for_wine
# No desktop menus or file associations on the host from the shortcut.
export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=;mshtml="

fail() { echo "FAIL: $*" >&2; exit 1; }
# A command that fails outside a check names itself.
set -E
trap 'echo "FAIL: line $LINENO: $BASH_COMMAND exited $?" >&2' ERR
win() { "$wine" "$@" </dev/null; }
# Waits for every program of the prefix (the uninstaller goes on from a copy in TEMP).
settle() { /usr/lib/wine/wineserver -w; }
unix_path() { win winepath -u "$1" 2>/dev/null | tr -d '\r'; }
# HKCU as reg lists it; value() reads one value from the last listing as
# "TYPE data" (or "TYPE" when it has no data).
# reg, once more when it fails: now and then the emulator ends a program
# before its main runs, with no output at all (each call only reads or sets).
reg() { win reg "$@" || win reg "$@"; }
list_registry() {
  reg query HKCU /s >"$work/listing.raw" 2>/dev/null
  tr -d '\r' <"$work/listing.raw" >"$work/listing"
}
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
  reg export HKEY_CURRENT_USER 'Z:'"$(echo "$work/hkcu.reg" | tr / '\\')" /y >/dev/null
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

# Runs the installer (or a program) with a command line as a script writes
# it, /D= last and unquoted, spaces and all (wine itself would quote an
# argument with spaces); prints nothing, returns its exit code.
run_bat() {
  printf '@%s\r\n' "$1" >"$work/run.bat"
  win cmd /c "$(win winepath -w "$work/run.bat" | tr -d '\r')" >/dev/null
}
setup_win() { win winepath -w "$setup" | tr -d '\r'; }
# Exit code of a silent install with these arguments ("" for none).
install() {
  local status=0
  run_bat "\"$(setup_win)\" /S${1:+ $1}" || status=$?
  settle
  return $status
}
expect_status() {
  local status=0 what=$1
  shift
  "$@" || status=$?
  [ $status -eq "$what" ] || fail "$* exited $status, expected $what"
}
# The uninstaller in place (_?=), which waits and gives its exit code; what it
# cannot take in place (itself, so the folder) goes by hand after it.
uninstall_in_place() {
  local folder_win=$1 folder status=0
  folder=$(unix_path "$folder_win")
  run_bat "\"$folder_win\\uninstall.exe\" /S _?=$folder_win" || status=$?
  settle
  rm -f "$folder/uninstall.exe"
  rmdir "$folder" 2>/dev/null || true
  return $status
}
# The uninstaller of the folder $1 (a file name here); waits for its copy in
# TEMP, whose exit code it cannot see.
uninstall() {
  win "$1/uninstall.exe" /S
  settle
}
set_path() { reg add 'HKCU\Environment' /v Path /t "$1" /d "$2" /f >/dev/null; }
delete_path() { reg delete 'HKCU\Environment' /v Path /f >/dev/null 2>&1 || true; }
# A PATH of exactly $1 characters, made of tools folders.
path_of_length() {
  local text='C:\Tools' i=0
  while [ ${#text} -lt "$1" ]; do
    i=$((i + 1))
    text+=$(printf ';C:\\a-folder-of-tools-%03d' $i)
  done
  printf '%s' "${text:0:$1}"
}
expect_path() { list_registry; expect_value 'HKCU\Environment' Path "$1"; }
expect_registry_as_before() {
  export_user_registry "$work/after.reg"
  diff -u "$work/before.reg" "$work/after.reg" || fail "the registry differs from before: $*"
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
user_win='C:\users\'"$(basename "$user_dir")"
install_dir="$user_win\\AppData\\Local\\Programs\\Mefa-Pix"
dir=$(unix_path "$install_dir")
classes='HKCU\Software\Classes'
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Mefa-Pix'

phase_default() {
  # The user's own settings that must come through untouched: a REG_SZ PATH
  # stays REG_SZ; an empty key and an empty folder that the install also
  # uses are the user's, and stay.
  set_path REG_SZ 'C:\Tools;%USERPROFILE%\bin'
  reg add "$classes\\.jpg" /ve /d jpegfile /f >/dev/null
  reg add "$classes\\.png" /f >/dev/null
  mkdir -p "$(dirname "$dir")"
  export_user_registry "$work/before.reg"
  user_files >"$work/before.files"

  echo "-- silent install, default folder, /PATH=1"
  local start
  start=$(date +%s%N)
  win "$setup" /S /PATH=1
  settle
  echo "   took $((($(date +%s%N) - start) / 1000000)) ms under Wine"
  for file in mefa-pix.exe mefa-pix-convert.exe README.txt LICENSE.txt THIRD-PARTY-NOTICES.txt uninstall.exe; do
    [ -s "$dir/$file" ] || fail "$install_dir\\$file is missing"
  done
  local shortcut="$user_dir/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Mefa-Pix.lnk"
  [ -s "$shortcut" ] || fail "no Start menu shortcut"
  strings -a -el "$shortcut" | grep -qF 'mefa-pix.exe' || strings -a "$shortcut" | grep -qF 'mefa-pix.exe' ||
    fail "the shortcut does not lead to mefa-pix.exe"

  list_registry
  local window="\"$install_dir\\mefa-pix.exe\"" ext verbs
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
  expect_value "$classes\\.jpg" @ "REG_SZ jpegfile"
  expect_value "$classes\\Applications\\mefa-pix.exe" FriendlyAppName "REG_SZ Mefa-Pix"
  expect_value "$classes\\Applications\\mefa-pix.exe\\shell\\open\\command" @ "REG_SZ $window \"%1\""
  expect_value "$classes\\MefaPix.Picture\\shell\\open\\command" @ "REG_SZ $window \"%1\""

  expect_value "$uninstall_key" DisplayName "REG_SZ Mefa-Pix"
  expect_value "$uninstall_key" Publisher "REG_SZ Mefa-Pix team"
  expect_value "$uninstall_key" DisplayIcon "REG_SZ $install_dir\\mefa-pix.exe,0"
  expect_value "$uninstall_key" InstallLocation "REG_SZ $install_dir"
  expect_value "$uninstall_key" UninstallString "REG_SZ \"$install_dir\\uninstall.exe\""
  expect_value "$uninstall_key" QuietUninstallString "REG_SZ \"$install_dir\\uninstall.exe\" /S"
  value "$uninstall_key" DisplayVersion | grep -qE '^REG_SZ [0-9]+\.[0-9]+\.[0-9]+\.[0-9]+$' || fail "no DisplayVersion"
  local size
  size=$(value "$uninstall_key" EstimatedSize)
  [[ $size =~ ^REG_DWORD\ 0x[0-9a-f]+$ ]] && [ $((${size#REG_DWORD })) -gt 100 ] || fail "EstimatedSize is '$size'"
  expect_value 'HKCU\Environment' Path "REG_SZ C:\\Tools;%USERPROFILE%\\bin;$install_dir"

  echo "-- the installed programs on a picture"
  local pictures="$user_dir/My Pictures" picture_win="$user_win\\My Pictures\\cat photo.png" command
  mkdir -p "$pictures"
  cp "$picture" "$pictures/cat photo.png"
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
  # The PATH choice is kept, and the folder is there once.
  expect_path "REG_SZ C:\\Tools;%USERPROFILE%\\bin;$install_dir"

  echo "-- silent uninstall"
  local quiet
  quiet=$(value "$uninstall_key" QuietUninstallString)
  run_command_line "${quiet#REG_SZ }"
  settle
  [ "$(ls -A "$dir")" = notes.txt ] || fail "left in the install folder: $(ls -A "$dir" | tr '\n' ' ')"
  # The user's file kept the folder.
  rm "$dir/notes.txt" && rmdir "$dir"
  expect_registry_as_before "after the uninstall"
  user_files >"$work/after.files"
  diff -u "$work/before.files" "$work/after.files" || fail "files differ from before the install"
}

# A folder holding the user's own files: one of an installed file's names
# refuses the install, changing nothing; other files stay through an install
# and an uninstall.
phase_foreign() {
  echo "-- /D= a folder with the user's own files"
  local mine_win="$user_win\\My Tools" mine="$user_dir/My Tools" name
  mkdir -p "$mine"
  echo "my notes" >"$mine/notes.txt"
  export_user_registry "$work/before.reg"
  for name in README.txt uninstall.exe; do
    echo "my own $name" >"$mine/$name"
    (cd "$mine" && sha256sum -- * >"$work/before.sums")
    expect_status 2 install "/D=$mine_win"
    (cd "$mine" && sha256sum -- * >"$work/after.sums")
    diff -u "$work/before.sums" "$work/after.sums" || fail "the refused install changed the folder ($name)"
    expect_registry_as_before "after the refused install ($name)"
    rm "$mine/$name"
  done
  user_files >"$work/before.files"
  expect_status 0 install "/D=$mine_win"
  [ -s "$mine/mefa-pix.exe" ] && [ "$(cat "$mine/notes.txt")" = "my notes" ] || fail "no install beside the user's file"
  uninstall "$mine"
  [ "$(ls -A "$mine")" = notes.txt ] || fail "left in the user's folder: $(ls -A "$mine" | tr '\n' ' ')"
  expect_registry_as_before "after the install beside the user's file"
  user_files >"$work/after.files"
  diff -u "$work/before.files" "$work/after.files" || fail "files differ from before the install beside the user's file"
  rm -r "$mine"
}

# /D= into folders that do not exist: the uninstall takes them, also after
# an upgrade that the user's file had kept them through.
phase_folders() {
  echo "-- /D= with spaces into new folders, an upgrade with the user's file in it"
  local other_win='C:\Program Files (mine)\Mefa Pix' other
  other=$(unix_path "$other_win")
  export_user_registry "$work/before.reg"
  expect_status 0 install "/D=$other_win"
  [ -s "$other/mefa-pix.exe" ] || fail "nothing installed in the /D= folder"
  list_registry
  expect_value "$uninstall_key" InstallLocation "REG_SZ $other_win"
  expect_value "$classes\\SystemFileAssociations\\.jpg\\shell\\MefaPix.MakeIconSet\\command" @ \
    "REG_SZ \"$other_win\\mefa-pix.exe\" --sizes windows \"%1\""
  echo "mine" >"$other/notes.txt"
  expect_status 0 install ""
  [ -s "$other/mefa-pix.exe" ] && [ -s "$other/notes.txt" ] || fail "the upgrade in the /D= folder failed"
  rm "$other/notes.txt"
  uninstall "$other"
  [ ! -e "$(dirname "$other")" ] || fail "the folders the install made are left: $(find "$(dirname "$other")")"
  expect_registry_as_before "after the /D= install"
}

# PATHs around what the installer can hold: the folder is added only when
# the result fits, else PATH is left byte for byte, with exit code 3.
phase_path_lengths() {
  echo "-- /PATH=1 with PATHs of every length around the limit"
  local fit=$((1022 - 1 - ${#install_dir})) row length type status value
  for row in "none REG_EXPAND_SZ 0" "$fit REG_EXPAND_SZ 0" "$((fit + 1)) REG_SZ 3" "1000 REG_EXPAND_SZ 3" \
    "1023 REG_SZ 3" "1024 REG_EXPAND_SZ 3" "2000 REG_SZ 3"; do
    read -r length type status <<<"$row"
    if [ "$length" = none ]; then
      delete_path
      value=$install_dir
    else
      set_path "$type" "$(path_of_length "$length")"
      value="$(path_of_length "$length");$install_dir"
    fi
    export_user_registry "$work/before.reg"
    expect_status "$status" install "/PATH=1"
    [ -s "$dir/mefa-pix.exe" ] || fail "PATH of $length: not installed"
    if [ "$status" -eq 0 ]; then
      expect_path "$type $value"
    else
      expect_path "$type $(path_of_length "$length")"
      [ -z "$(value "$uninstall_key" PathAdded)" ] || fail "PATH of $length: PathAdded although left as it was"
    fi
    uninstall "$dir"
    expect_registry_as_before "PATH of $length"
  done
  delete_path
}

# A PATH the user made too long after the install: an upgrade leaves it
# byte for byte and still knows the entry is the install's; the uninstaller
# takes the entry out once PATH is short again, from the middle, and leaves a
# long one as it is, with exit code 3.
phase_path_grown() {
  echo "-- a PATH grown past the limit after the install"
  local long
  set_path REG_SZ 'C:\Tools'
  expect_status 0 install "/PATH=1"
  expect_path "REG_SZ C:\\Tools;$install_dir"
  long="C:\\Tools;$install_dir;$(path_of_length 2000)"
  set_path REG_SZ "$long"
  expect_status 0 install ""
  expect_path "REG_SZ $long"
  expect_value "$uninstall_key" PathAdded "REG_DWORD 0x1"
  set_path REG_SZ "C:\\Tools;$install_dir;C:\\Later"
  uninstall "$dir"
  expect_path 'REG_SZ C:\Tools;C:\Later'

  expect_status 0 install "/PATH=1"
  expect_path "REG_SZ C:\\Tools;C:\\Later;$install_dir"
  set_path REG_EXPAND_SZ "$long"
  expect_status 3 uninstall_in_place "$install_dir"
  expect_path "REG_EXPAND_SZ $long"
  [ ! -e "$dir" ] || fail "the uninstall left $(ls -A "$dir" | tr '\n' ' ')"
  delete_path
}

for phase in "${phases[@]}"; do
  "phase_${phase//-/_}"
done
echo "ok: installer"
