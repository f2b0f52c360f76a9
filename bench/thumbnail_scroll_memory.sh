#!/bin/bash
# Resident memory of the program while a user pages through the thumbnails
# of a big folder, under Xvfb: the program is started on a folder of hard
# links to a few test photos (it writes into none of them) in the thumbnail
# view, the file list gets a click and then Page Down until the end, waiting
# for the thumbnails of each page. Prints the resident memory after start, the
# peak and the end for each size against the target: under 150 MB whatever
# the size, since thumbnails scrolled past leave memory.
#
#   bench/thumbnail_scroll_memory.sh BUILD_DIR [SIZE ...]     (default 500 5000 10000 20000)
#
# Set DETAILS=1 for the details in the tiles, CACHE=1 for the per-folder
# cache file, DELAY (seconds per page, default 0.25).
set -eu
build=$(cd "${1:?usage: $0 BUILD_DIR [SIZE ...]}" && pwd)
shift
sizes=${*:-500 5000 10000 20000}
program=$build/app/kxpxlum
data=${NPL_TESTDATA_DIR:-/work/shared/testdata}/photos/exif-orientation-examples
delay=${DELAY:-0.25}
target_kb=$((150 * 1024))
[ -x "$program" ] || { echo "no program at $program" >&2; exit 1; }
command -v xdotool >/dev/null && command -v xvfb-run >/dev/null || { echo "needs xdotool and xvfb-run" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/npl-scrollmem-XXXXXX")
trap 'rm -rf "$work"' EXIT
bases=("$data/Landscape_1.jpg" "$data/Landscape_3.jpg" "$data/Landscape_6.jpg" "$data/Landscape_8.jpg")

# One run inside Xvfb: prints "start peak end" in KB. Kept in a file, since
# xvfb-run's shell passes no exported functions on.
cat >"$work/run_one.sh" <<'INNER'
rss_kb() { awk '/^VmRSS:/ {print $2}' "/proc/$1/status" 2>/dev/null || echo 0; }

run_one() {
  local folder=$1 count=$2 home=$3
  "$program" "$folder" >/dev/null 2>&1 &
  local pid=$! win
  win=$(xdotool search --sync --onlyvisible --pid "$pid" --name norbelPixaLume | head -1)
  xdotool windowsize "$win" 2400 1500 windowmove "$win" 0 0
  sleep 3
  local start peak now
  start=$(rss_kb "$pid")
  peak=$start
  # Into the file list: the right half, below the toolbars.
  eval "$(xdotool getwindowgeometry --shell "$win")"
  xdotool mousemove --window "$win" $((WIDTH * 3 / 4)) $((HEIGHT / 3)) click 1
  sleep 0.5
  local pages=$((count / 60 + 10)) i
  for ((i = 0; i < pages; i++)); do
    xdotool key Next
    sleep "$delay"
    now=$(rss_kb "$pid")
    [ "$now" -gt "$peak" ] && peak=$now
  done
  sleep 2
  now=$(rss_kb "$pid")
  [ "$now" -gt "$peak" ] && peak=$now
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  # The thumbnails made, as the desktop's store holds them: the proof that
  # the pages were shown.
  echo "$start $peak $now $(find "$home/.cache/thumbnails" -name '*.png' 2>/dev/null | wc -l)"
}
run_one "$@"
INNER

printf "%8s %10s %10s %10s %8s   %s\n" photos start peak end shown "target: under 150 MB"
for n in $sizes; do
  folder=$work/photos$n home=$work/home$n
  mkdir -p "$folder" "$home/.config/norbel" "$home/.cache" "$home/.local/share" "$home/tmp"
  for ((i = 0; i < n; i++)); do ln "${bases[i % 4]}" "$folder/$(printf 'IMG_%05d.jpg' "$i")"; done
  {
    echo "[Options]"
    echo "ViewStyle=3"
    echo "CatFolderChange=0"
    echo "CacheThumbs=${CACHE:-0}"
    echo "ThumbDetails=${DETAILS:-0}"
  } >"$home/.config/norbel/kxpxlum.ini"
  read -r start peak end shown < <(HOME=$home XDG_CONFIG_HOME=$home/.config XDG_CACHE_HOME=$home/.cache \
    XDG_DATA_HOME=$home/.local/share TMPDIR=$home/tmp \
    xvfb-run -a -s "-screen 0 2560x1600x24" env program="$program" delay="$delay" bash "$work/run_one.sh" "$folder" "$n" "$home")
  verdict=met
  [ "$peak" -lt "$target_kb" ] || verdict=MISSED
  printf "%8d %7.1f MB %7.1f MB %7.1f MB %8d   %s\n" "$n" "$(echo "$start/1024" | bc -l)" \
    "$(echo "$peak/1024" | bc -l)" "$(echo "$end/1024" | bc -l)" "$shown" "$verdict"
  rm -rf "$folder" "$home"
done
