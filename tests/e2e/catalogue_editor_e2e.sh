#!/usr/bin/env bash
# The catalogue editor in the real program under Xvfb: Ctrl+K on a folder of
# photos, Alt+B to the description, a text typed, Alt+S saves, Escape
# closes; the catalogue file then holds the text for the first photo.
#   catalogue_editor_e2e.sh <kxpxlum> <build folder>
set -euo pipefail
app=$1
source "$(dirname "$0")/e2e_lib.sh"
e2e_need sqlite3 convert

e2e_home
photos="$home/Fotos"
mkdir -p "$photos"
convert -size 120x80 xc:orange "$photos/a.jpg"
convert -size 120x80 xc:navy "$photos/b.jpg"

e2e_xvfb '
  e2e_start "$1" "$2"
  e2e_key ctrl+k
  editor=$(e2e_wait_window "Katalog bearbeiten") || e2e_fail "the catalogue editor did not appear"
  xdotool windowfocus --sync "$editor" 2>/dev/null || true
  e2e_key alt+b
  e2e_idle
  xdotool type --delay 20 "Sonnenuntergang"
  e2e_key alt+s
  saved() {
    [ "$(sqlite3 "$2/kxpxlum.abs" "SELECT Description FROM FOTOS ORDER BY Filename LIMIT 1;" 2>/dev/null)" = Sonnenuntergang ]
  }
  e2e_wait_for saved "$1" "$2" || e2e_fail "the description was not saved"
  e2e_idle
  e2e_key Escape
  e2e_wait_closed "Katalog bearbeiten" "$editor" || e2e_fail "the catalogue editor did not close"
  e2e_quit
' "$app" "$photos"

catalogue="$photos/kxpxlum.abs"
[ -f "$catalogue" ] || { echo "no catalogue $catalogue"; exit 1; }
got=$(sqlite3 "$catalogue" "SELECT Filename || '=' || Description FROM FOTOS ORDER BY Filename;")
expected=$'a.jpg=Sonnenuntergang\nb.jpg='
if [ "$got" != "$expected" ]; then
  echo "expected:"; echo "$expected"; echo "found:"; echo "$got"
  exit 1
fi
echo "ok"
