#!/usr/bin/env bash
# An external tool under Xvfb: kxpxlum with a home of its own, a tool
# "Argumente" as the first entry of section "Tools" whose program writes
# each of its arguments on a line into a file. Select all in the file list,
# press Ctrl+Shift+A; the file then holds the parameters with the two
# photos' paths (blanks, quotes and a "%a" in one name stay inside their own
# argument), and the photos are untouched.
#   run_tool_e2e.sh <kxpxlum> <build folder>
set -euo pipefail
app=$1
build=$2
source "$(dirname "$0")/e2e_lib.sh"

e2e_home
photos="$home/Fotos mit Blank"
mkdir -p "$photos" "$home/bin"
first="$photos/a b.jpg"
second="$photos/c \"d\" %a.jpg"
printf 'x' >"$first"
printf 'y' >"$second"

out="$home/argumente.txt"
tool="$home/bin/argumente schreiben"
printf '%s\n' '#!/bin/sh' 'out="$1"; shift' \
  'for a in "$@"; do printf "[%s]\n" "$a"; done >"$out.tmp"' 'mv "$out.tmp" "$out"' >"$tool"
chmod 755 "$tool"

{
  echo "[Options]"
  echo "Path=$photos"
  echo "Layout=2"
  echo "ViewStyle=2"
  echo "[Tools]"
  echo "0=Argumente|$tool|\"$out\" --alle %a --erste \"%f\""
} | e2e_settings

shot="$build/e2e_run_tool.png"
rm -f "$shot"

e2e_xvfb '
  out=$3
  e2e_start "$1" "$2"
  # Into the file list (the layout without preview: the right-hand pane).
  e2e_click_file_list
  e2e_idle
  e2e_key ctrl+a
  e2e_idle
  e2e_key ctrl+shift+a
  e2e_wait_for test -s "$out" || e2e_fail "the tool wrote nothing"
  e2e_screenshot "$4"
  e2e_quit
' "$app" "$photos" "$out" "$shot"

expected=$(printf '[%s]\n' --alle "$first" "$second" --erste "$first")
actual=$(cat "$out")
if [ "$actual" != "$expected" ]; then
  echo "the tool got:"; echo "$actual"; echo "expected:"; echo "$expected"; exit 1
fi
[ "$(cat "$first")" = x ] && [ "$(cat "$second")" = y ] || { echo "a photo changed"; exit 1; }
echo "ok"
