#!/usr/bin/env bash
# Two photos picked with the mouse under Xvfb: kxpxlum in the thumbnail view
# on a folder of a red, a green and a blue photo; a click on the red tile, a
# Ctrl+click on the blue one, Ctrl+R. Then exactly those two stand upright
# and the green one is as it was. The tiles are found on a screenshot by
# their colour. A screenshot after the turn is left in the build folder.
#   rotate_clicked_e2e.sh <kxpxlum> <build folder>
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

e2e_settings <<EOF_INI
[Options]
Path=$photos
Layout=0
ViewStyle=3
EOF_INI

shot="$build/e2e_rotate_clicked.png"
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
  red="" blue=""
  deadline=$((SECONDS + E2E_DEADLINE))
  while [ "$SECONDS" -lt "$deadline" ]; do
    sleep 0.5
    /usr/bin/import -window "$win" "$work/before.png" 2>/dev/null || continue
    red=$(centre "#ff0000"); blue=$(centre "#0000ff")
    [ -n "$red" ] && [ -n "$blue" ] && break
  done
  [ -n "$red" ] && [ -n "$blue" ] || e2e_fail "the red and blue tiles were not found"
  echo "red tile at $red, blue tile at $blue"

  set -- $red
  xdotool mousemove --window "$win" "$1" "$2" click 1
  e2e_idle
  set -- $blue
  xdotool mousemove --window "$win" "$1" "$2"
  xdotool keydown ctrl click 1 keyup ctrl
  e2e_idle
  e2e_key ctrl+r
  turned() {
    local n
    for n in rot blau; do [ "$(/usr/bin/identify -format %wx%h "$dir/$n.jpg" 2>/dev/null)" = 48x64 ] || return 1; done
  }
  e2e_wait_for turned || e2e_fail "the two photos were not turned"
  e2e_idle
  e2e_screenshot "$shot"
  e2e_quit
' "$app" "$photos" "$shot" "$home"

for n in rot blau; do
  size=$(/usr/bin/identify -format '%wx%h' "$photos/$n.jpg")
  [ "$size" = "48x64" ] || { echo "$n.jpg is $size, expected 48x64 (turned)"; exit 1; }
done
[ "$(md5sum <"$photos/gruen.jpg")" = "$green_before" ] || { echo "gruen.jpg was changed"; exit 1; }
[ -f "$shot" ] && echo "screenshot: $shot"
echo "ok"
