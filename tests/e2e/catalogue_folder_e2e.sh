#!/usr/bin/env bash
# "Verzeichnis katalogisieren" in the real program under Xvfb: the menu bar
# opened with Alt+D and walked to "Katalog" (Alt+K also names "Kopie
# erstellen in"), V runs the command on a folder of photos; the catalogue
# then holds one dated record per photo.
#   catalogue_folder_e2e.sh <kxpxlum> <build folder>
set -euo pipefail
app=$1
source "$(dirname "$0")/e2e_lib.sh"
e2e_need sqlite3 convert

e2e_home
photos="$home/Fotos"
mkdir -p "$photos"
convert -size 120x80 xc:orange "$photos/a.jpg"
for i in $(seq -w 1 40); do ln "$photos/a.jpg" "$photos/b$i.jpg"; done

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

catalogue="$photos/kxpxlum.abs"
[ -f "$catalogue" ] || { echo "no catalogue $catalogue"; exit 1; }
got=$(sqlite3 "$catalogue" "SELECT count(*) || ' ' || sum(DateTime > 1) FROM FOTOS;")
if [ "$got" != "41 41" ]; then
  echo "expected 41 dated records, found: $got"
  exit 1
fi
echo "ok"
