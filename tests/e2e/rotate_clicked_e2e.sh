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
command -v xvfb-run >/dev/null || { echo "xvfb-run missing"; exit 77; }
command -v xdotool >/dev/null || { echo "xdotool missing"; exit 77; }
[ -x /usr/bin/convert ] && [ -x /usr/bin/identify ] && [ -x /usr/bin/import ] || { echo "ImageMagick missing"; exit 77; }

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
photos="$home/Fotos"
mkdir -p "$photos"
/usr/bin/convert -size 64x48 xc:'#ff0000' -quality 95 "$photos/rot.jpg"
/usr/bin/convert -size 64x48 xc:'#00ff00' -quality 95 "$photos/gruen.jpg"
/usr/bin/convert -size 64x48 xc:'#0000ff' -quality 95 "$photos/blau.jpg"
green_before=$(md5sum <"$photos/gruen.jpg")

mkdir -p "$home/.config/norbel"
cat >"$home/.config/norbel/kxpxlum.ini" <<EOF
[Options]
Path=$photos
Layout=0
ViewStyle=3
EOF

shot="$build/e2e_rotate_clicked.png"
rm -f "$shot"
export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" XDG_CACHE_HOME="$home/.cache"
export TMPDIR="$home/tmp"
mkdir -p "$TMPDIR"
unset XDG_RUNTIME_DIR
export QT_QPA_PLATFORM=xcb

status=0
xvfb-run -a -s "-screen 0 1280x900x24" bash -c '
  set -u
  app=$1; shot=$2; photos=$3; work=$4
  "$app" "$photos" &
  pid=$!
  fail() { echo "$1"; kill "$pid" 2>/dev/null; exit 1; }
  win=""
  for _ in $(seq 1 150); do
    win=$(xdotool search --onlyvisible --name "^norbelPixaLume" 2>/dev/null | head -n 1 || true)
    [ -n "$win" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.2
  done
  [ -n "$win" ] || fail "the main window did not appear"
  xdotool windowfocus --sync "$win" 2>/dev/null || true

  # The centre of the tile painted in colour, in window coordinates.
  centre() {
    /usr/bin/convert "$work/before.png" -alpha off -fuzz 12% -fill black +opaque "$1" -trim \
      -format "%w %h %X %Y" info: 2>/dev/null |
      awk "{ if (\$1 > 8 && \$2 > 8) printf \"%d %d\", \$3 + \$1 / 2, \$4 + \$2 / 2 }"
  }
  red="" blue=""
  for _ in $(seq 1 40); do
    sleep 0.5
    /usr/bin/import -window "$win" "$work/before.png" 2>/dev/null || continue
    red=$(centre "#ff0000"); blue=$(centre "#0000ff")
    [ -n "$red" ] && [ -n "$blue" ] && break
  done
  [ -n "$red" ] && [ -n "$blue" ] || fail "the red and blue tiles were not found"
  echo "red tile at $red, blue tile at $blue"

  set -- $red
  xdotool mousemove --window "$win" "$1" "$2" click 1
  sleep 0.8
  set -- $blue
  xdotool mousemove --window "$win" "$1" "$2"
  xdotool keydown ctrl click 1 keyup ctrl
  sleep 0.8
  xdotool key --clearmodifiers ctrl+r
  sleep 2
  /usr/bin/import -window "$win" "$shot" 2>/dev/null || /usr/bin/import -window root "$shot" || true

  # Without a window manager nobody turns a close request into a close
  # event, so the window is closed through its own menu: Datei, Beenden.
  xdotool windowfocus --sync "$win" 2>/dev/null || true
  xdotool key --clearmodifiers alt+d 2>/dev/null || true
  sleep 0.5
  xdotool key --clearmodifiers b 2>/dev/null || true
  for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$pid" 2>/dev/null && fail "the program did not end after its window closed"
  wait "$pid"
' _ "$app" "$shot" "$photos" "$home" || status=$?
[ "$status" -eq 0 ] || exit "$status"

for n in rot blau; do
  size=$(/usr/bin/identify -format '%wx%h' "$photos/$n.jpg")
  [ "$size" = "48x64" ] || { echo "$n.jpg is $size, expected 48x64 (turned)"; exit 1; }
done
[ "$(md5sum <"$photos/gruen.jpg")" = "$green_before" ] || { echo "gruen.jpg was changed"; exit 1; }
[ -f "$shot" ] && echo "screenshot: $shot"
echo "ok"
