#!/usr/bin/env bash
# The file list's context menu under Xvfb: kxpxlum in the thumbnail view on a
# red, a green and a blue photo; the green one clicked first, then a
# right-click on the red tile, "F&oto" (o), "&Rechts drehen" (r). Then the
# red photo alone stands upright: the clicked photo, not the one selected
# before. The tiles are found on a screenshot by their colour.
#   rotate_context_menu_e2e.sh <kxpxlum> <build folder>
set -euo pipefail
app=$1
build=$2
source "$(dirname "$0")/e2e_lib.sh"
e2e_need /usr/bin/convert /usr/bin/identify /usr/bin/import

e2e_home
photos="$home/Fotos"
mkdir -p "$photos"
/usr/bin/convert -size 64x48 xc:'#ff0000' -quality 95 "$photos/rot.jpg"
/usr/bin/convert -size 64x48 xc:'#00ff00' -quality 95 "$photos/gruen.jpg"
/usr/bin/convert -size 64x48 xc:'#0000ff' -quality 95 "$photos/blau.jpg"
green_before=$(md5sum <"$photos/gruen.jpg")
blue_before=$(md5sum <"$photos/blau.jpg")

e2e_settings <<EOF_INI
[Options]
Path=$photos
Layout=0
ViewStyle=3
EOF_INI

shot="$build/e2e_rotate_context_menu.png"
rm -f "$shot"

e2e_xvfb '
  shot=$3; work=$4; dir=$2
  e2e_start "$1" "$2"

  # The centre of the tile painted in colour, in window coordinates.
  centre() {
    /usr/bin/convert "$work/before.png" -alpha off -fuzz 12% -fill black +opaque "$1" -trim \
      -format "%w %h %X %Y" info: 2>/dev/null |
      awk "{ if (\$1 > 8 && \$2 > 8) printf \"%d %d\", \$3 + \$1 / 2, \$4 + \$2 / 2 }"
  }
  red="" green=""
  deadline=$((SECONDS + E2E_DEADLINE))
  while [ "$SECONDS" -lt "$deadline" ]; do
    sleep 0.5
    /usr/bin/import -window "$win" "$work/before.png" 2>/dev/null || continue
    red=$(centre "#ff0000"); green=$(centre "#00ff00")
    [ -n "$red" ] && [ -n "$green" ] && break
  done
  [ -n "$red" ] && [ -n "$green" ] || e2e_fail "the red and green tiles were not found"
  echo "red tile at $red, green tile at $green"

  set -- $green
  xdotool mousemove --window "$win" "$1" "$2" click 1
  e2e_idle
  set -- $red
  xdotool mousemove --window "$win" "$1" "$2" click 3
  e2e_idle
  # The menu is a window of its own: the whole screen shows it.
  /usr/bin/import -window root "$shot" 2>/dev/null || true
  e2e_key o
  e2e_idle
  e2e_key r
  turned() { [ "$(/usr/bin/identify -format %wx%h "$dir/rot.jpg" 2>/dev/null)" = 48x64 ]; }
  e2e_wait_for turned || e2e_fail "the red photo was not turned"
  e2e_idle
  e2e_quit
' "$app" "$photos" "$shot" "$home"

size=$(/usr/bin/identify -format '%wx%h' "$photos/rot.jpg")
[ "$size" = "48x64" ] || { echo "rot.jpg is $size, expected 48x64 (turned)"; exit 1; }
[ "$(md5sum <"$photos/gruen.jpg")" = "$green_before" ] || { echo "gruen.jpg was changed"; exit 1; }
[ "$(md5sum <"$photos/blau.jpg")" = "$blue_before" ] || { echo "blau.jpg was changed"; exit 1; }
[ -f "$shot" ] && echo "screenshot (the menu open): $shot"
echo "ok"
