# The steps every end-to-end script shares, sourced by each of them: a home
# of its own, the real program under Xvfb, its window found, keys and clicks
# by xdotool, a screenshot, and the program ended through its own menu.
#
# Before Xvfb:   e2e_need, e2e_home, e2e_settings, e2e_setting,
#                e2e_expect_setting, e2e_xvfb
# Under Xvfb (in the script given to e2e_xvfb):
#                e2e_start, e2e_fail, e2e_idle, e2e_key, e2e_click_file_list,
#                e2e_wait_window, e2e_wait_closed, e2e_wait_for, e2e_screenshot,
#                e2e_quit
#
# Nothing here waits a fixed time: each step waits for what it needs (a
# window, a file, the program idle again) up to a deadline of many seconds
# (E2E_DEADLINE, 60), so a busy machine makes a run slower, never red.
E2E_DEADLINE=${E2E_DEADLINE:-60}

E2E_LIB=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/e2e_lib.sh

# e2e_need COMMAND...: the test fails unless every command is there (setup
# installs them all). Every script needs xvfb-run and xdotool: sourcing asks
# for them.
e2e_need() {
  local c
  for c in "$@"; do
    command -v "$c" >/dev/null || { echo "$c missing: run scripts/setup.sh, which installs it" >&2; exit 1; }
  done
}
e2e_need xvfb-run xdotool

# e2e_home: a fresh account, removed when the script ends. Sets home and
# settings (the program's settings file) and points HOME, the XDG folders
# and TMPDIR into it; Qt talks to the X server of e2e_xvfb. It lies in
# /var/tmp, not /tmp: the folder tree watches every folder on the way to
# the one shown, and /tmp changes all the time while other tests run, so
# the program would never be idle (e2e_idle).
e2e_home() {
  home=$(mktemp -d -p /var/tmp)
  trap 'rm -rf "$home"' EXIT
  settings="$home/.config/norbel/kxpxlum.ini"
  mkdir -p "$home/tmp"
  export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" XDG_CACHE_HOME="$home/.cache"
  export TMPDIR="$home/tmp"
  unset XDG_RUNTIME_DIR
  export QT_QPA_PLATFORM=xcb
}

# e2e_settings: the standard input becomes the settings file, as a user
# left it.
e2e_settings() {
  mkdir -p "$(dirname "$settings")"
  cat >"$settings"
}

# e2e_setting SECTION KEY: the line KEY=... of [SECTION] in the settings
# file, or nothing.
e2e_setting() {
  awk -v section="[$1]" -v key="$2=" \
    '/^\[/{s=($0==section)} s && index($0, key)==1 {print; exit}' "$settings"
}

# e2e_expect_setting SECTION KEY VALUE: the test fails, showing the settings
# file, unless [SECTION] holds KEY=VALUE.
e2e_expect_setting() {
  [ -f "$settings" ] || { echo "no settings file $settings"; exit 1; }
  local line
  line=$(e2e_setting "$1" "$2")
  if [ "$line" != "$2=$3" ]; then
    echo "expected $2=$3 under [$1], found '$line'"
    cat "$settings"
    exit 1
  fi
}

# e2e_free_display [FROM]: a display number no X server holds, from FROM
# (a number of this script's own) upward: no lock file, no socket in
# /tmp/.X11-unix and no abstract socket of that name (a server of another
# file system, the same network).
e2e_free_display() {
  local n=${1:-$((100 + $$ % 4000))}
  while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] ||
    grep -q "@/tmp/.X11-unix/X$n\( \|$\)" /proc/net/unix 2>/dev/null; do
    n=$((n + 1))
  done
  echo "$n"
}

# e2e_xvfb SCRIPT [ARG...]: runs the bash SCRIPT on a screen of its own with
# these functions at hand and the ARGs as $1, $2, ...; its status is the
# result. Tests started together look for a number each from one of their
# own; when another server takes the number first (Xvfb cannot start, or the
# screen it started does not answer with its own key), the next free one is
# tried.
e2e_xvfb() {
  local script=$1
  shift
  local marks n attempt status
  marks=$(mktemp -d)
  n=$(e2e_free_display)
  for attempt in 1 2 3 4 5 6; do
    rm -f "$marks/started"
    status=0
    xvfb-run -n "$n" -e "$marks/xvfb.log" -f "$marks/auth" -s "-screen 0 1280x900x24" \
      bash -c 'set -u; xdotool getdisplaygeometry >/dev/null 2>&1 || exit 1; : >"$1/started"; shift; source "$0"; '"$script" \
      "$E2E_LIB" "$marks" "$@" > >(tee "$marks/out") 2>&1 || status=$?
    wait 2>/dev/null || true
    # A server that answered and then went (another test's, which ended) leaves
    # the program without a display before it started: that is a clash too.
    if [ "$status" != 0 ] && grep -q "could not connect to display" "$marks/out" 2>/dev/null; then
      rm -f "$marks/started"
    fi
    [ -e "$marks/started" ] && break
    echo "display :$n was taken (attempt $attempt), trying another" >&2
    n=$(e2e_free_display $((n + 1 + RANDOM % 50)))
  done
  [ -e "$marks/started" ] || status=1
  if [ "$status" != 0 ]; then
    echo "--- Xvfb on :$n said:" >&2
    cat "$marks/xvfb.log" >&2
  fi
  rm -rf "$marks"
  return "$status"
}

# e2e_fail MESSAGE: the test fails; the program is stopped.
e2e_fail() {
  echo "$1"
  [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null
  exit 1
}

# e2e_wait_for COMMAND...: true as soon as COMMAND succeeds, false when it
# has not within the deadline; tried every 0.2 s.
e2e_wait_for() {
  local deadline=$((SECONDS + E2E_DEADLINE))
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.2
  done
}

# e2e_idle: waits until the program has handled what it was sent (keys,
# clicks, the work they started on its main thread): its main thread found
# asleep four looks in a row, 0.1 s apart, having used at most one clock
# tick meanwhile (its timers take a little even when nothing happens). A key
# sent before the program is ready for it would reach another window than
# meant.
e2e_idle() {
  local deadline=$((SECONDS + E2E_DEADLINE)) quiet=0 first="" state used
  while [ "$SECONDS" -lt "$deadline" ]; do
    # The fields after the command name: state, ..., user and system time.
    read -r state used < <(sed 's/^.*) //' "/proc/${pid:-0}/task/${pid:-0}/stat" 2>/dev/null | awk '{ print $1, $12 + $13 }') ||
      return 0
    case "$state" in "" | Z | X) return 0 ;; esac  # the program ended; the caller finds out why
    if [ "$state" = S ] && [ -n "$first" ] && [ $((used - first)) -le 1 ]; then
      quiet=$((quiet + 1))
      [ "$quiet" -ge 3 ] && return 0
    else
      quiet=0
      first=""
      [ "$state" = S ] && first=$used
    fi
    sleep 0.1
  done
  echo "the program was still busy after ${E2E_DEADLINE} s" >&2
}

# e2e_start PROGRAM FOLDER: the program on FOLDER; waits for its main window
# and until the program is idle, and focuses it. Sets pid and win.
e2e_start() {
  "$1" "$2" &
  pid=$!
  win=""
  local deadline=$((SECONDS + E2E_DEADLINE))
  while [ "$SECONDS" -lt "$deadline" ]; do
    win=$(xdotool search --onlyvisible --name "^norbelPixaLume" 2>/dev/null | head -n 1 || true)
    [ -n "$win" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.2
  done
  [ -n "$win" ] || e2e_fail "the main window did not appear"
  e2e_idle
  xdotool windowfocus --sync "$win" 2>/dev/null || true
}

# e2e_key KEY...: keys pressed as a user presses them, whatever modifiers
# the previous step left down.
e2e_key() { xdotool key --clearmodifiers "$@"; }

# e2e_click_file_list: a click into the file list, the right-hand pane of
# the layouts without a preview beside it.
e2e_click_file_list() {
  local WIDTH HEIGHT X Y SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$win")"
  xdotool mousemove --window "$win" $((WIDTH * 2 / 3)) $((HEIGHT / 2)) click 1
}

# e2e_wait_window NAME [BESIDES]: waits for a visible window whose title
# matches NAME (other than the window BESIDES) and for the program to be
# ready for its keys; prints its id.
e2e_wait_window() {
  local found deadline=$((SECONDS + E2E_DEADLINE))
  while [ "$SECONDS" -lt "$deadline" ]; do
    found=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | grep -vx "${2:-}" | head -n 1 || true)
    [ -n "$found" ] && { e2e_idle; echo "$found"; return 0; }
    sleep 0.2
  done
  return 1
}

# e2e_wait_closed NAME [ID]: waits until no visible window matches NAME (or
# until the window ID is no longer among them).
e2e_wait_closed() {
  local deadline=$((SECONDS + E2E_DEADLINE))
  while [ "$SECONDS" -lt "$deadline" ]; do
    if [ -n "${2:-}" ]; then
      xdotool search --onlyvisible --name "$1" 2>/dev/null | grep -qx "$2" || return 0
    else
      xdotool search --onlyvisible --name "$1" >/dev/null 2>&1 || return 0
    fi
    sleep 0.2
  done
  return 1
}

# e2e_screenshot FILE: the main window (or the whole screen) as a picture;
# a screenshot that cannot be taken fails nothing.
e2e_screenshot() {
  /usr/bin/import -window "$win" "$1" 2>/dev/null || /usr/bin/import -window root "$1" 2>/dev/null || true
}

# e2e_quit: ends the program through its menu, Datei, Beenden (without a
# window manager nobody turns a close request into a close event), and
# fails unless it ends, and ends well, within the deadline.
e2e_quit() {
  e2e_idle
  xdotool windowfocus --sync "$win" 2>/dev/null || true
  e2e_key alt+d 2>/dev/null || true
  e2e_idle
  e2e_key b 2>/dev/null || true
  local deadline=$((SECONDS + E2E_DEADLINE))
  while [ "$SECONDS" -lt "$deadline" ]; do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$pid" 2>/dev/null && e2e_fail "the program did not end after its window closed"
  wait "$pid" || e2e_fail "the program ended with status $?"
}
