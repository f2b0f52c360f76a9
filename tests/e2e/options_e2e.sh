#!/usr/bin/env bash
# The options dialog in the real program under Xvfb: "Ansicht",
# "Einstellungen...", the last theme chosen by key, Enter for "Ok"; then
# "Tools", "Bearbeiten..." and Escape. The theme must be in the settings
# file after the program ends, and the cancelled dialog must leave no tools.
#   options_e2e.sh <kxpxlum> <build folder>
set -euo pipefail
app=$1
source "$(dirname "$0")/e2e_lib.sh"

e2e_home
photos="$home/Fotos"
mkdir -p "$photos"

e2e_xvfb '
  e2e_start "$1" "$2"
  dialog="^Einstellungen$"
  # Alt+A is taken twice (the menu and the view-style button), so "Ansicht" is
  # reached from "Tools", two menus to the left.
  e2e_key alt+t; e2e_idle
  e2e_key Left; e2e_idle; e2e_key Left; e2e_idle
  e2e_key e
  e2e_wait_window "$dialog" >/dev/null || e2e_fail "the options dialog did not appear"
  e2e_idle
  e2e_key End; e2e_idle; e2e_key Return
  e2e_wait_closed "$dialog" || e2e_fail "the options dialog did not close"
  xdotool windowfocus --sync "$win" 2>/dev/null || true
  e2e_key alt+t; e2e_idle; e2e_key b
  e2e_wait_window "$dialog" >/dev/null || e2e_fail "the options dialog did not appear"
  e2e_idle
  e2e_key Escape
  e2e_wait_closed "$dialog" || e2e_fail "the options dialog did not close"
  e2e_quit
' "$app" "$photos"

e2e_expect_setting Options Theme Office2003
if awk '/^\[Tools\]/{t=1; next} /^\[/{t=0} t && /=/{found=1} END{exit !found}' "$settings"; then
  echo "the cancelled dialog left tools behind"; cat "$settings"; exit 1
fi
echo "ok"
