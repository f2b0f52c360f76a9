#!/usr/bin/env bash
# "Mail" on a desktop without a mail program, under Xvfb: xdg-email (here a
# stand-in that ends with status 3, as the real one does then) is started by
# the send-to entry "E-Mail-Empfänger". The program shows a warning; after
# it is closed the message panel's log, saved through its own menu
# ("Speichern unter..."), holds the German message naming what to set up.
#   mail_no_program_e2e.sh <kxpxlum> <build folder>
set -euo pipefail
app=$1
build=$2
source "$(dirname "$0")/e2e_lib.sh"
e2e_need /usr/bin/convert

e2e_home
photos="$home/Fotos"
mkdir -p "$photos" "$home/bin"
/usr/bin/convert -size 64x48 xc:'#ff0000' -quality 95 "$photos/rot.jpg"
cat >"$home/bin/xdg-email" <<'EOF_SH'
#!/bin/sh
echo "xdg-email: no method available for opening 'mailto:'" >&2
exit 3
EOF_SH
chmod +x "$home/bin/xdg-email"
export PATH="$home/bin:$PATH"

e2e_settings <<EOF_INI
[Options]
Path=$photos
Layout=2
ViewStyle=2
EOF_INI

log="$home/mitteilungen.txt"
shot="$build/e2e_mail_no_program.png"
rm -f "$shot"

e2e_xvfb '
  log=$3; shot=$4
  e2e_start "$1" "$2"
  e2e_key ctrl+a
  e2e_idle
  e2e_key ctrl+m
  box=$(e2e_wait_window "^norbelPixaLume$" "$win") || e2e_fail "no message about the missing mail program"
  e2e_idle
  /usr/bin/import -window "$box" "$shot" 2>/dev/null || true
  xdotool windowfocus --sync "$box" 2>/dev/null || true
  e2e_key Return
  e2e_wait_closed "^norbelPixaLume$" "$box" || e2e_fail "the message did not close"
  e2e_idle

  # The message panel lies above the catalogue panel at the bottom.
  eval "$(xdotool getwindowgeometry --shell "$win")"
  xdotool mousemove --window "$win" $((WIDTH / 2)) $((HEIGHT * 565 / 700)) click 3
  e2e_idle
  e2e_key s
  dialog=$(e2e_wait_window "Mitteilungen speichern unter") || e2e_fail "the save dialog did not open"
  e2e_idle
  xdotool type --delay 20 "$log"
  e2e_key Return
  e2e_wait_closed "Mitteilungen speichern unter" || e2e_fail "the save dialog did not close"
  e2e_quit
' "$app" "$photos" "$log" "$shot"

[ -f "$log" ] || { echo "the log was not saved"; exit 1; }
grep -q "Auf diesem Rechner ist kein Mailprogramm eingerichtet" "$log" ||
  { echo "the German message is missing from the log:"; cat "$log"; exit 1; }
grep -q "Mailversand" "$log" || { echo "the message does not say what to set up"; cat "$log"; exit 1; }
[ -f "$shot" ] && echo "screenshot of the message: $shot"
echo "ok"
