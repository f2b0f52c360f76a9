#!/usr/bin/env bash
# Sets up when needed, builds and starts the program on FOLDER.
# Without a display the program runs under Xvfb: a screenshot of its window is
# saved to build/screenshot.png, the program is ended and the path printed.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
bash scripts/setup.sh
folder=${1:-}
[ -n "$folder" ] && folder=$(realpath -m -- "$folder")

app="$root/build/app/kxpxlum"
args=()
[ -n "$folder" ] && args=("$folder")
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$app" "${args[@]}"
fi

echo "run: no display, starting the program under Xvfb"
shot="$root/build/screenshot.png"
rm -f "$shot"
xvfb-run -a -s "-screen 0 1280x900x24" bash -c '
  app=$1; shot=$2; shift 2
  "$app" "$@" &
  pid=$!
  for _ in $(seq 1 100); do
    win=$(xdotool search --pid "$pid" --onlyvisible --name "norbelPixaLume" 2>/dev/null | head -n 1 || true)
    [ -n "$win" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.2
  done
  sleep 1.5
  if [ -n "${win:-}" ]; then
    /usr/bin/import -window "$win" "$shot" 2>/dev/null || /usr/bin/import -window root "$shot"
    # Without a window manager a close request goes nowhere: quit through
    # the menu ("Datei", "Beenden"), so the program saves its settings.
    xdotool windowfocus --sync "$win" 2>/dev/null || true
    xdotool key --clearmodifiers alt+d 2>/dev/null || true
    sleep 0.3
    xdotool key --clearmodifiers b 2>/dev/null || true
  else
    /usr/bin/import -window root "$shot" 2>/dev/null || true
  fi
  for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
' _ "$app" "$shot" "${args[@]}"
if [ -f "$shot" ]; then echo "run: screenshot saved to $shot"; else echo "run: no screenshot was taken" >&2; exit 1; fi
