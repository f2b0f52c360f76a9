#!/usr/bin/env bash
# The viewer and the effects dialog from the real program's main window
# under Xvfb: F9 shows the viewer with the main window hidden, Page Down and
# Enter ("Auswählen") close it again; Ctrl+E opens "Effekte" on the selected
# photo, Alt+E and Down choose "Sepia-Tönung", Escape cancels. The photos stay
# as they were, and the dialog's choice is in the settings file at the end.
#   viewer_effects_e2e.sh <kxpxlum> <build folder>
set -euo pipefail
app=$1
source "$(dirname "$0")/e2e_lib.sh"
e2e_need /usr/bin/convert

e2e_home
photos="$home/Fotos"
mkdir -p "$photos"
/usr/bin/convert -size 64x48 xc:'#c08040' -quality 95 "$photos/a.jpg"
/usr/bin/convert -size 64x48 xc:'#4080c0' -quality 95 "$photos/b.jpg"
before=$(cat "$photos"/*.jpg | md5sum)

e2e_settings <<EOF_INI
[Options]
Path=$photos
Layout=0
ViewStyle=2
[Effects]
Effect=0
EOF_INI

e2e_xvfb '
  e2e_start "$1" "$2"
  e2e_click_file_list
  e2e_idle
  e2e_key Home
  e2e_idle
  e2e_key F9
  viewer=$(e2e_wait_window "^norbelPixaLume" "$win") || e2e_fail "the viewer did not appear"
  xdotool search --onlyvisible --name "^norbelPixaLume" | grep -qx "$win" && e2e_fail "the main window stayed visible beside the viewer"
  xdotool windowfocus --sync "$viewer" 2>/dev/null || true
  e2e_idle
  e2e_key Next; e2e_idle; e2e_key Return
  e2e_wait_closed "^norbelPixaLume" "$viewer" || e2e_fail "the viewer did not close"
  e2e_wait_window "^norbelPixaLume" >/dev/null || e2e_fail "the main window did not come back"
  xdotool windowfocus --sync "$win" 2>/dev/null || true
  e2e_idle
  e2e_key ctrl+e
  effects=$(e2e_wait_window "^Effekte$") || e2e_fail "the effects dialog did not appear"
  xdotool windowfocus --sync "$effects" 2>/dev/null || true
  e2e_idle
  e2e_key alt+e; e2e_idle; e2e_key Down; e2e_idle
  e2e_key Escape
  e2e_wait_closed "^Effekte$" || e2e_fail "the effects dialog did not close"
  e2e_quit
' "$app" "$photos"

[ "$(cat "$photos"/*.jpg | md5sum)" = "$before" ] || { echo "a photo changed"; exit 1; }
e2e_expect_setting Effects Effect 1
echo "ok"
