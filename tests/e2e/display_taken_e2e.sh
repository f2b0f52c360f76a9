#!/usr/bin/env bash
# The screen of an end-to-end test is a display number no other X server
# holds: not one whose socket file is there without a lock file (a server
# that shares only /tmp/.X11-unix), not one held by its abstract socket alone
# (a server of another file system on the same network), and when another
# server takes the number between the search and the start, the next one.
#   display_taken_e2e.sh <kxpxlum> <build folder>
set -euo pipefail
source "$(dirname "$0")/e2e_lib.sh"
e2e_need Xvfb python3

e2e_home
in_use() {
  [ -e "/tmp/.X$1-lock" ] || [ -e "/tmp/.X11-unix/X$1" ] || grep -q "@/tmp/.X11-unix/X$1\( \|$\)" /proc/net/unix
}
# The number a test of this shell tries first, or one 4000 further on that
# nobody holds (reached by the search only past it).
taken=$((100 + $$ % 4000))
while in_use "$taken"; do taken=$((taken + 4000)); done
others=()
inode=""
# Only the socket file made here is removed.
trap 'for p in "${others[@]}"; do kill "$p" 2>/dev/null || true; done
  [ -n "$inode" ] && [ "$(stat -c %i "/tmp/.X11-unix/X$taken" 2>/dev/null)" = "$inode" ] && rm -f "/tmp/.X11-unix/X$taken"
  rm -rf "$home"' EXIT

# screen_of CASE: the test runs on a screen of its own, not on :taken.
screen_of() {
  local out
  out=$(e2e_xvfb 'echo "display $DISPLAY"; xdotool getdisplaygeometry') || { echo "$1: no screen"; exit 1; }
  echo "$1: $(echo "$out" | tr '\n' ' ')"
  echo "$out" | grep -q "^1280 900$" || { echo "$1: the test did not get a screen of its own"; exit 1; }
  if echo "$out" | grep -q "^display :$taken$"; then echo "$1: the test ran on the other server's number"; exit 1; fi
}

# A socket file alone: a server would take it over and, when it ends,
# remove it from under its owner.
python3 -c 'import socket, sys, time
s = socket.socket(socket.AF_UNIX)
s.bind(sys.argv[1])
s.listen(1)
time.sleep(120)' "/tmp/.X11-unix/X$taken" &
others+=($!)
deadline=$((SECONDS + 60))
until [ -S "/tmp/.X11-unix/X$taken" ] || [ "$SECONDS" -ge "$deadline" ]; do sleep 0.1; done
inode=$(stat -c %i "/tmp/.X11-unix/X$taken")
screen_of "socket file without a lock file"
[ "$(stat -c %i "/tmp/.X11-unix/X$taken" 2>/dev/null)" = "$inode" ] ||
  { echo "the other server's socket file was taken away"; exit 1; }
kill "${others[0]}"
wait "${others[0]}" 2>/dev/null || true
rm -f "/tmp/.X11-unix/X$taken"
inode=""

# An abstract socket alone.
Xvfb ":$taken" -nolisten tcp -screen 0 640x480x24 >"$home/other.log" 2>&1 &
others+=($!)
deadline=$((SECONDS + 60))
until grep -q "@/tmp/.X11-unix/X$taken\( \|$\)" /proc/net/unix || [ "$SECONDS" -ge "$deadline" ]; do sleep 0.1; done
grep -q "@/tmp/.X11-unix/X$taken\( \|$\)" /proc/net/unix || { echo "the other server did not start"; exit 1; }
rm -f "/tmp/.X$taken-lock" "/tmp/.X11-unix/X$taken"
screen_of "abstract socket alone"

# Taken between the search and the start: the search offers it once.
eval "search_$(declare -f e2e_free_display)"
e2e_free_display() {
  if [ ! -e "$home/offered" ]; then
    : >"$home/offered"
    echo "$taken"
  else
    search_e2e_free_display "$@"
  fi
}
screen_of "taken after the search"
echo "ok"
