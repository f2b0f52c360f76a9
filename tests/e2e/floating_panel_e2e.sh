#!/usr/bin/env bash
# A floating settings panel in the real program under Xvfb: a double-click
# on the title "Einstellungen" floats it, Datei, Beenden ends the program,
# and the next start shows it floating where it was.
#   floating_panel_e2e.sh <kxpxlum> <build folder>
set -euo pipefail
app=$1
source "$(dirname "$0")/e2e_lib.sh"

e2e_home
photos="$home/Fotos"
mkdir -p "$photos"

# The panel's own window: shown, at its place.
floating_at='
  floating_at() {
    local panel WIDTH HEIGHT X Y SCREEN WINDOW
    panel=$(e2e_wait_window "^Einstellungen$") || return 1
    eval "$(xdotool getwindowgeometry --shell "$panel")"
    echo "$X,$Y"
  }
'

e2e_xvfb "$floating_at"'
  e2e_start "$1" "$2"
  # The title bar of the docked panel, under the menu bar and the two
  # toolbars, at the left.
  xdotool mousemove --window "$win" 40 102 click --repeat 2 --delay 80 1
  at=$(floating_at) || e2e_fail "a double-click on the title did not float the panel"
  echo "$at" >"$HOME/floating-at"
  e2e_quit
' "$app" "$photos"

e2e_expect_setting Toolbar_dpSettings Visible 1
e2e_expect_setting Toolbar_dpSettings DockedTo ""

e2e_xvfb "$floating_at"'
  e2e_start "$1" "$2"
  at=$(floating_at) || e2e_fail "the floating panel did not come back"
  [ "$at" = "$(cat "$HOME/floating-at")" ] || e2e_fail "the panel came back at $at, not at $(cat "$HOME/floating-at")"
  e2e_quit
' "$app" "$photos"
echo "ok"
