#!/usr/bin/env bash
# The main road under Xvfb: kxpxlum with a home of its own on a folder of
# three 40x30 photos, settings "Original verändern" and 50 %; select all in
# the file list, Ctrl+S, Enter on the question. Then every photo is 20x15
# and keeps its last-write time. A screenshot of the window with the summary
# line in the message panel is left in the build folder.
#   batch_scale_e2e.sh <kxpxlum> <build folder>
set -euo pipefail
app=$1
build=$2
source "$(dirname "$0")/e2e_lib.sh"
e2e_need /usr/bin/convert /usr/bin/identify

e2e_home
photos="$home/Fotos"
mkdir -p "$photos"
names=(IMG_0001.jpg IMG_0002.jpg IMG_0003.jpg)
colours=(orange-navy green-white red-blue)
for i in 0 1 2; do
  /usr/bin/convert -size 40x30 "gradient:${colours[$i]}" -quality 90 "$photos/${names[$i]}"
  touch -d '2001-09-09 03:46:40' "$photos/${names[$i]}"
done
declare -A before
for n in "${names[@]}"; do before[$n]=$(stat -c %Y "$photos/$n"); done

e2e_settings <<EOF_INI
[Options]
Path=$photos
ChangeOriginal=1
Percentage=50
Layout=0
ViewStyle=2
EOF_INI

shot="$build/e2e_batch_scale.png"
rm -f "$shot"

e2e_xvfb '
  e2e_start "$1" "$2"
  e2e_click_file_list
  e2e_idle
  e2e_key ctrl+a
  e2e_idle
  e2e_key ctrl+s

  # The question is a window of its own, captioned with the program name.
  dlg=$(e2e_wait_window "norbelPixaLume" "$win") || e2e_fail "the question did not appear"
  xdotool windowfocus --sync "$dlg" 2>/dev/null || true
  e2e_idle
  e2e_key Return
  e2e_wait_closed "norbelPixaLume" "$dlg" || true
  folder=$2
  scaled() {
    local f
    for f in "$folder"/IMG_000[123].jpg; do [ "$(/usr/bin/identify -format %wx%h "$f" 2>/dev/null)" = 20x15 ] || return 1; done
  }
  e2e_wait_for scaled || e2e_fail "the photos were not scaled"
  e2e_idle
  e2e_screenshot "$3"
  e2e_quit
' "$app" "$photos" "$shot"

for n in "${names[@]}"; do
  size=$(/usr/bin/identify -format '%wx%h' "$photos/$n")
  if [ "$size" != "20x15" ]; then echo "$n is $size, expected 20x15"; exit 1; fi
  after=$(stat -c %Y "$photos/$n")
  if [ "$after" != "${before[$n]}" ]; then echo "$n: last-write time ${before[$n]} became $after"; exit 1; fi
done
leftover=$(find "$photos" -mindepth 1 -not -name '*.jpg' -not -name kxpxlum.tnc -not -name .hidden | head -n 1)
[ -z "$leftover" ] || { echo "unexpected file $leftover"; exit 1; }
# The thumbnail cache, where it was written, is hidden from file managers.
if [ -f "$photos/kxpxlum.tnc" ]; then
  grep -qx kxpxlum.tnc "$photos/.hidden" || { echo "kxpxlum.tnc is not listed in .hidden"; exit 1; }
fi
if [ -f "$photos/.hidden" ]; then
  other=$(grep -vx kxpxlum.tnc "$photos/.hidden" | head -n 1)
  [ -z "$other" ] || { echo ".hidden lists $other"; exit 1; }
fi
[ -f "$shot" ] && echo "screenshot: $shot"
echo "ok"
