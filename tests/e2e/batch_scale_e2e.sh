#!/usr/bin/env bash
# The main road under Xvfb: kxpxlum with a home of its own on a folder of
# three 40x30 photos, settings "Original verändern" and 50 %; select all in
# the file list, Ctrl+S, Enter on the question. Then every photo is 20x15
# and keeps its last-write time. A screenshot of the window with the summary
# line in the message panel is left in the build folder.
#   batch_scale_e2e.sh <kxpxlum> <build folder>
set -euo pipefail
app=$1
build=$2
command -v xvfb-run >/dev/null || { echo "xvfb-run missing"; exit 77; }
command -v xdotool >/dev/null || { echo "xdotool missing"; exit 77; }
[ -x /usr/bin/convert ] && [ -x /usr/bin/identify ] || { echo "ImageMagick missing"; exit 77; }

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
photos="$home/Fotos"
mkdir -p "$photos"
names=(IMG_0001.jpg IMG_0002.jpg IMG_0003.jpg)
colours=(orange-navy green-white red-blue)
for i in 0 1 2; do
  /usr/bin/convert -size 40x30 "gradient:${colours[$i]}" -quality 90 "$photos/${names[$i]}"
  touch -d '2001-09-09 03:46:40' "$photos/${names[$i]}"
done
declare -A before
for n in "${names[@]}"; do before[$n]=$(stat -c %Y "$photos/$n"); done

mkdir -p "$home/.config/norbel"
cat >"$home/.config/norbel/kxpxlum.ini" <<EOF
[Options]
Path=$photos
ChangeOriginal=1
Percentage=50
Layout=0
ViewStyle=2
EOF

shot="$build/e2e_batch_scale.png"
rm -f "$shot"
export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" XDG_CACHE_HOME="$home/.cache"
export TMPDIR="$home/tmp"
mkdir -p "$TMPDIR"
unset XDG_RUNTIME_DIR
export QT_QPA_PLATFORM=xcb

status=0
xvfb-run -a -s "-screen 0 1280x900x24" bash -c '
  set -u
  app=$1; shot=$2; photos=$3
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
  sleep 2
  xdotool windowfocus --sync "$win" 2>/dev/null || true

  # Into the file list: the right-hand pane, a little below its header.
  eval "$(xdotool getwindowgeometry --shell "$win")"
  list_x=$((WIDTH * 2 / 3))
  list_y=$((HEIGHT / 2))
  xdotool mousemove --window "$win" "$list_x" "$list_y" click 1
  sleep 0.5
  xdotool key --clearmodifiers ctrl+a
  sleep 0.5
  xdotool key --clearmodifiers ctrl+s

  # The question is a window of its own, captioned with the program name.
  dlg=""
  for _ in $(seq 1 50); do
    for w in $(xdotool search --onlyvisible --name "norbelPixaLume" 2>/dev/null || true); do
      [ "$w" != "$win" ] && dlg=$w
    done
    [ -n "$dlg" ] && break
    sleep 0.2
  done
  [ -n "$dlg" ] || fail "the question did not appear"
  xdotool windowfocus --sync "$dlg" 2>/dev/null || true
  sleep 0.3
  xdotool key --clearmodifiers Return

  for _ in $(seq 1 50); do
    xdotool search --onlyvisible --name "norbelPixaLume" 2>/dev/null | grep -qx "$dlg" || break
    sleep 0.2
  done
  sleep 1.5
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
' _ "$app" "$shot" "$photos" || status=$?
[ "$status" -eq 0 ] || exit "$status"

for n in "${names[@]}"; do
  size=$(/usr/bin/identify -format '%wx%h' "$photos/$n")
  if [ "$size" != "20x15" ]; then echo "$n is $size, expected 20x15"; exit 1; fi
  after=$(stat -c %Y "$photos/$n")
  if [ "$after" != "${before[$n]}" ]; then echo "$n: last-write time ${before[$n]} became $after"; exit 1; fi
done
leftover=$(find "$photos" -mindepth 1 -not -name '*.jpg' -not -name kxpxlum.tnc | head -n 1)
[ -z "$leftover" ] || { echo "unexpected file $leftover"; exit 1; }
[ -f "$shot" ] && echo "screenshot: $shot"
echo "ok"
