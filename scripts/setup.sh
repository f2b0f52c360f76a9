#!/usr/bin/env bash
# Installs what the build, the tests and the program need (Debian 12), then
# configures and builds. Running it again only rebuilds.
#   scripts/setup.sh           release build with debug info in build/
#   scripts/setup.sh --asan    AddressSanitizer + UBSan build in build-asan/
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=build
extra=()
case "${1:-}" in
  --asan) build_dir=build-asan; extra=(-DSANITIZE=ON -DNPL_BUILD_BENCH=OFF) ;;
  "") ;;
  *) echo "usage: $0 [--asan]" >&2; exit 2 ;;
esac

packages=(g++ cmake ninja-build pkg-config libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev libgl-dev libjpeg62-turbo-dev libtiff-dev libpng-dev zlib1g-dev libsqlite3-dev sqlite3
  libglib2.0-dev xvfb xauth x11-utils xdotool imagemagick adwaita-icon-theme
  qt6-translations-l10n xdg-utils)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -q </dev/null
  "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}" </dev/null
fi

if [ ! -f "$build_dir/build.ninja" ]; then
  cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${extra[@]}"
fi
cmake --build "$build_dir"
