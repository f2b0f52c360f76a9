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
command -v xvfb-run >/dev/null || { echo "xvfb-run missing"; exit 77; }
command -v xdotool >/dev/null || { echo "xdotool missing"; exit 77; }

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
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

mkdir -p "$home/.config/norbel"
{
  echo "[Options]"
  echo "Path=$photos"
  echo "Layout=2"
  echo "ViewStyle=2"
  echo "[Tools]"
  echo "0=Argumente|$tool|\"$out\" --alle %a --erste \"%f\""
} >"$home/.config/norbel/kxpxlum.ini"

shot="$build/e2e_run_tool.png"
rm -f "$shot"
export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" XDG_CACHE_HOME="$home/.cache"
export TMPDIR="$home/tmp"
mkdir -p "$TMPDIR"
unset XDG_RUNTIME_DIR
export QT_QPA_PLATFORM=xcb

status=0
xvfb-run -a -s "-screen 0 1280x900x24" bash -c '
  set -u
  app=$1; photos=$2; out=$3; shot=$4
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

  # Into the file list (the layout without preview: the right-hand pane).
  eval "$(xdotool getwindowgeometry --shell "$win")"
  xdotool mousemove --window "$win" $((WIDTH * 2 / 3)) $((HEIGHT / 2)) click 1
  sleep 0.5
  xdotool key --clearmodifiers ctrl+a
  sleep 0.5
  xdotool key --clearmodifiers ctrl+shift+a
  for _ in $(seq 1 50); do [ -f "$out" ] && break; sleep 0.2; done
  [ -f "$out" ] || fail "the tool wrote nothing"
  /usr/bin/import -window "$win" "$shot" 2>/dev/null || true

  xdotool windowfocus --sync "$win" 2>/dev/null || true
  xdotool key --clearmodifiers alt+d 2>/dev/null || true
  sleep 0.5
  xdotool key --clearmodifiers b 2>/dev/null || true
  for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$pid" 2>/dev/null && fail "the program did not end after its window closed"
  wait "$pid"
' _ "$app" "$photos" "$out" "$shot" || status=$?
[ "$status" -eq 0 ] || exit "$status"

expected=$(printf '[%s]\n' --alle "$first" "$second" --erste "$first")
actual=$(cat "$out")
if [ "$actual" != "$expected" ]; then
  echo "the tool got:"; echo "$actual"; echo "expected:"; echo "$expected"; exit 1
fi
[ "$(cat "$first")" = x ] && [ "$(cat "$second")" = y ] || { echo "a photo changed"; exit 1; }
echo "ok"
