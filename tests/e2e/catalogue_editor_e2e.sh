#!/usr/bin/env bash
# The catalogue editor in the real program under Xvfb: Ctrl+K on a folder of
# photos, Alt+B to the description, a text typed, Alt+S saves, Escape
# closes; the catalogue file then holds the text for the first photo.
#   catalogue_editor_e2e.sh <kxpxlum> <build folder>
set -euo pipefail
app=$1
command -v xvfb-run >/dev/null || { echo "xvfb-run missing"; exit 77; }
command -v xdotool >/dev/null || { echo "xdotool missing"; exit 77; }
command -v sqlite3 >/dev/null || { echo "sqlite3 missing"; exit 77; }
command -v convert >/dev/null || { echo "convert missing"; exit 77; }

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
photos="$home/Fotos"
mkdir -p "$photos"
convert -size 120x80 xc:orange "$photos/a.jpg"
convert -size 120x80 xc:navy "$photos/b.jpg"
export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" XDG_CACHE_HOME="$home/.cache"
export TMPDIR="$home/tmp"
mkdir -p "$TMPDIR"
unset XDG_RUNTIME_DIR
export QT_QPA_PLATFORM=xcb

xvfb-run -a -s "-screen 0 1280x900x24" bash -c '
  set -u
  app=$1; photos=$2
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
  sleep 1.5
  xdotool windowfocus --sync "$win" 2>/dev/null || true
  xdotool key --clearmodifiers ctrl+k
  editor=""
  for _ in $(seq 1 50); do
    editor=$(xdotool search --onlyvisible --name "Katalog bearbeiten" 2>/dev/null | head -n 1 || true)
    [ -n "$editor" ] && break
    sleep 0.2
  done
  if [ -z "$editor" ]; then echo "the catalogue editor did not appear"; kill "$pid"; exit 1; fi
  xdotool windowfocus --sync "$editor" 2>/dev/null || true
  sleep 0.3
  xdotool key --clearmodifiers alt+b
  xdotool type --delay 20 "Sonnenuntergang"
  xdotool key --clearmodifiers alt+s
  sleep 0.3
  xdotool key --clearmodifiers Escape
  sleep 0.5
  xdotool windowfocus --sync "$win" 2>/dev/null || true
  xdotool key --clearmodifiers alt+d
  sleep 0.5
  xdotool key --clearmodifiers b
  for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$pid" 2>/dev/null; then echo "the program did not end"; kill "$pid"; exit 1; fi
  wait "$pid"
' _ "$app" "$photos"

catalogue="$photos/kxpxlum.abs"
[ -f "$catalogue" ] || { echo "no catalogue $catalogue"; exit 1; }
got=$(sqlite3 "$catalogue" "SELECT Filename || '=' || Description FROM FOTOS ORDER BY Filename;")
expected=$'a.jpg=Sonnenuntergang\nb.jpg='
if [ "$got" != "$expected" ]; then
  echo "expected:"; echo "$expected"; echo "found:"; echo "$got"
  exit 1
fi
echo "ok"
