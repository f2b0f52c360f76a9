#!/usr/bin/env bash
# Starts kxpxlum under Xvfb with a home of its own on a folder of photos made
# here, waits for its window, takes a screenshot, closes the window and checks
# that the settings file names the folder as "Path".
#   main_window_smoke.sh <kxpxlum> <build folder>
set -euo pipefail
app=$1
build=$2
command -v xvfb-run >/dev/null || { echo "xvfb-run missing"; exit 77; }
command -v xdotool >/dev/null || { echo "xdotool missing"; exit 77; }

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
photos="$home/Fotos"
mkdir -p "$photos"
if [ -x /usr/bin/convert ]; then
  /usr/bin/convert -size 320x240 gradient:orange-navy "$photos/IMG_0001.JPG"
  /usr/bin/convert -size 240x320 plasma:fractal -seed 7 "$photos/IMG_0002.jpg" 2>/dev/null ||
    /usr/bin/convert -size 240x320 gradient:green-white "$photos/IMG_0002.jpg"
  /usr/bin/convert -size 200x200 xc:skyblue "$photos/blau.png"
else
  # A tiny binary PPM renamed is no photo; make a small BMP by hand instead.
  printf 'BM\x3a\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0\1\0\0\0\1\0\0\0\1\0\x18\0\0\0\0\0\4\0\0\0\x13\x0b\0\0\x13\x0b\0\0\0\0\0\0\0\0\0\0\0\0\xff\0' >"$photos/punkt.bmp"
fi
echo "kein Foto" >"$photos/notiz.txt"

shot="$build/e2e_main_window.png"
rm -f "$shot"
export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" XDG_CACHE_HOME="$home/.cache"
export TMPDIR="$home/tmp"
mkdir -p "$TMPDIR"
unset XDG_RUNTIME_DIR
export QT_QPA_PLATFORM=xcb

xvfb-run -a -s "-screen 0 1280x900x24" bash -c '
  set -u
  app=$1; shot=$2; photos=$3
  "$app" "$photos" &
  pid=$!
  win=""
  for _ in $(seq 1 150); do
    win=$(xdotool search --onlyvisible --name "norbelPixaLume" 2>/dev/null | head -n 1 || true)
    [ -n "$win" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.2
  done
  if [ -z "$win" ]; then echo "the main window did not appear"; kill "$pid" 2>/dev/null; exit 1; fi
  sleep 2
  /usr/bin/import -window "$win" "$shot" 2>/dev/null || /usr/bin/import -window root "$shot" || true
  # Without a window manager nobody turns a close request into a close
  # event, so the window is closed through its own menu: Datei, Beenden.
  xdotool windowfocus --sync "$win" 2>/dev/null || true
  xdotool key --clearmodifiers alt+d 2>/dev/null || true
  sleep 0.5
  xdotool key --clearmodifiers b 2>/dev/null || true
  for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$pid" 2>/dev/null; then echo "the program did not end after its window closed"; kill "$pid"; exit 1; fi
  wait "$pid"
' _ "$app" "$shot" "$photos"

ini="$home/.config/norbel/kxpxlum.ini"
[ -f "$ini" ] || { echo "no settings file $ini"; exit 1; }
path_line=$(awk '/^\[/{s=($0=="[Options]")} s && /^Path=/{print; exit}' "$ini")
if [ "$path_line" != "Path=$photos" ]; then
  echo "expected Path=$photos under [Options], found '$path_line'"
  cat "$ini"
  exit 1
fi
[ -f "$shot" ] && echo "screenshot: $shot"
echo "ok"
