#!/usr/bin/env bash
# A folder whose name is no UTF-8 (Latin-1 "d\xe4\xfc" from an old stick)
# named on the command line: the program opens that folder, not the last
# one, and "Verzeichnis katalogisieren" (Alt+D, Katalog, V) writes its
# catalogue there, each photo under its own bytes.
#   folder_not_utf8_e2e.sh <kxpxlum> <build folder>
set -euo pipefail
app=$1
source "$(dirname "$0")/e2e_lib.sh"
e2e_need sqlite3 convert

e2e_home
last="$home/Zuletzt"
photos="$home/$(printf 'd\xe4\xfc')"
mkdir -p "$last" "$photos"
convert -size 120x80 xc:orange "$last/x.jpg"
convert -size 120x80 xc:orange "$photos/a.jpg"
cp "$photos/a.jpg" "$photos/$(printf 'caf\xe9.jpg')"
cp "$photos/a.jpg" "$photos/$(printf '\xe4\xfc.jpg')"
printf '[Options]\nPath=%s\n' "$last" | e2e_settings

e2e_xvfb '
  e2e_start "$1" "$2"
  e2e_key alt+d
  e2e_idle
  e2e_key Right Right
  e2e_idle
  e2e_key v
  # The scan writes the catalogue from the event loop; done once every
  # photo has its record.
  catalogue="$2/kxpxlum.abs"
  photos=$(find "$2" -maxdepth 1 -name "*.jpg" | wc -l)
  scanned() { [ "$(sqlite3 "$catalogue" "SELECT count(*) FROM FOTOS;" 2>/dev/null)" = "$photos" ]; }
  e2e_wait_for scanned || e2e_fail "the catalogue was not written"
  e2e_idle
  e2e_quit
' "$app" "$photos"

[ -f "$last/kxpxlum.abs" ] && { echo "the last folder was opened instead"; exit 1; }
catalogue="$photos/kxpxlum.abs"
[ -f "$catalogue" ] || { echo "no catalogue in the folder named on the command line"; exit 1; }
got=$(sqlite3 "$catalogue" "SELECT group_concat(hex(Filename), ' ') FROM (SELECT Filename FROM FOTOS ORDER BY hex(Filename));")
# a.jpg, "caf\xe9.jpg", "\xe4\xfc.jpg"
if [ "$got" != "612E6A7067 636166E92E6A7067 E4FC2E6A7067" ]; then
  echo "expected one record per photo under its bytes, found: $got"
  exit 1
fi
echo "ok"
