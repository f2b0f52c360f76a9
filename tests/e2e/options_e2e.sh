#!/usr/bin/env bash
# The options dialog in the real program under Xvfb: "Ansicht",
# "Einstellungen...", the last theme chosen by key, Enter for "Ok"; then
# "Tools", "Bearbeiten..." and Escape. The theme must be in the settings
# file after the program ends, and the cancelled dialog must leave no tools.
#   options_e2e.sh <kxpxlum> <build folder>
set -euo pipefail
app=$1
build=$2
command -v xvfb-run >/dev/null || { echo "xvfb-run missing"; exit 77; }
command -v xdotool >/dev/null || { echo "xdotool missing"; exit 77; }

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
photos="$home/Fotos"
mkdir -p "$photos" "$home/tmp"
export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" XDG_CACHE_HOME="$home/.cache"
export TMPDIR="$home/tmp"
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
  sleep 2
  wait_dialog() {
    for _ in $(seq 1 50); do
      xdotool search --onlyvisible --name "^Einstellungen$" >/dev/null 2>&1 && return 0
      sleep 0.2
    done
    echo "the options dialog did not appear"; return 1
  }
  wait_closed() {
    for _ in $(seq 1 50); do
      xdotool search --onlyvisible --name "^Einstellungen$" >/dev/null 2>&1 || return 0
      sleep 0.2
    done
    echo "the options dialog did not close"; return 1
  }
  xdotool windowfocus --sync "$win" 2>/dev/null || true
  # Alt+A is taken twice (the menu and the view-style button), so "Ansicht" is
  # reached from "Tools", two menus to the left.
  xdotool key --clearmodifiers alt+t; sleep 0.5
  xdotool key --clearmodifiers Left; sleep 0.3; xdotool key --clearmodifiers Left; sleep 0.3
  xdotool key --clearmodifiers e
  wait_dialog || { kill "$pid"; exit 1; }
  sleep 0.5
  xdotool key --clearmodifiers End; sleep 0.3; xdotool key --clearmodifiers Return
  wait_closed || { kill "$pid"; exit 1; }
  xdotool windowfocus --sync "$win" 2>/dev/null || true
  xdotool key --clearmodifiers alt+t; sleep 0.5; xdotool key --clearmodifiers b
  wait_dialog || { kill "$pid"; exit 1; }
  sleep 0.5
  xdotool key --clearmodifiers Escape
  wait_closed || { kill "$pid"; exit 1; }
  xdotool windowfocus --sync "$win" 2>/dev/null || true
  xdotool key --clearmodifiers alt+d; sleep 0.5; xdotool key --clearmodifiers b
  for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$pid" 2>/dev/null; then echo "the program did not end"; kill "$pid"; exit 1; fi
  wait "$pid"
' _ "$app" "$photos"

ini="$home/.config/norbel/kxpxlum.ini"
[ -f "$ini" ] || { echo "no settings file $ini"; exit 1; }
theme=$(awk '/^\[/{s=($0=="[Options]")} s && /^Theme=/{print; exit}' "$ini")
if [ "$theme" != "Theme=Office2003" ]; then
  echo "expected Theme=Office2003 under [Options], found '$theme'"
  cat "$ini"
  exit 1
fi
if awk '/^\[Tools\]/{t=1; next} /^\[/{t=0} t && /=/{found=1} END{exit !found}' "$ini"; then
  echo "the cancelled dialog left tools behind"; cat "$ini"; exit 1
fi
echo "ok"
