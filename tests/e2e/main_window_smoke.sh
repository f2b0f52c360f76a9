#!/usr/bin/env bash
# Starts kxpxlum under Xvfb with a home of its own on a folder of photos made
# here, waits for its window, takes a screenshot, closes the window and checks
# that the settings file names the folder as "Path".
#   main_window_smoke.sh <kxpxlum> <build folder>
set -euo pipefail
app=$1
build=$2
source "$(dirname "$0")/e2e_lib.sh"

e2e_home
photos="$home/Fotos"
mkdir -p "$photos"
if [ -x /usr/bin/convert ]; then
  /usr/bin/convert -size 320x240 gradient:orange-navy "$photos/IMG_0001.JPG"
  /usr/bin/convert -size 240x320 plasma:fractal -seed 7 "$photos/IMG_0002.jpg" 2>/dev/null ||
    /usr/bin/convert -size 240x320 gradient:green-white "$photos/IMG_0002.jpg"
  /usr/bin/convert -size 200x200 xc:skyblue "$photos/blau.png"
else
  # A tiny binary PPM renamed is no photo; make a small BMP by hand instead.
  printf 'BM\x3a\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0\1\0\0\0\1\0\0\0\1\0\x18\0\0\0\0\0\4\0\0\0\x13\x0b\0\0\x13\x0b\0\0\0\0\0\0\0\0\0\0\0\0\xff\0' >"$photos/punkt.bmp"
fi
echo "kein Foto" >"$photos/notiz.txt"

shot="$build/e2e_main_window.png"
rm -f "$shot"

e2e_xvfb '
  e2e_start "$1" "$2"
  e2e_screenshot "$3"
  e2e_quit
' "$app" "$photos" "$shot"

e2e_expect_setting Options Path "$photos"
[ -f "$shot" ] && echo "screenshot: $shot"
echo "ok"
