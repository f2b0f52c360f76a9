#!/usr/bin/env bash
# Each floor of the program includes only its own floor and the floors below
# it; an include that reaches up fails here with the file and the line.
#   base/             nothing of the program; no Qt but in file_name_text.h,
#                     the header-only Qt face of the byte names
#   imaging/          base/, imaging/ (core, transforms and formats: no Qt)
#   platform/         base/, imaging/, platform/ (what stands in for the desktop's services)
#   components/       base/, imaging/, platform/, components/
#   app/core/         everything but the windows: no app/ header outside app/core/, no widgets
#   app/              everything
set -uo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root" || exit 2
status=0
# check <folder> <pattern of allowed quoted includes> [<pattern of forbidden angle includes>]
check() {
  local folder=$1 allowed=$2 forbidden=${3:-}
  local bad
  bad=$(grep -rnE '^\s*#\s*include\s*"' "$folder" --include='*.h' --include='*.cpp' |
        grep -vE "#\s*include\s*\"($allowed)" | grep -vE '#\s*include\s*"[^"/]+\.(moc|h)"\s*$' || true)
  # Generated headers (moc output, the build's version header) have no folder.
  if [ -n "$bad" ]; then echo "$folder reaches up:"; echo "$bad"; status=1; fi
  if [ -n "$forbidden" ]; then
    bad=$(grep -rnE "^\s*#\s*include\s*<($forbidden)" "$folder" --include='*.h' --include='*.cpp' || true)
    if [ -n "$bad" ]; then echo "$folder includes what it must not link:"; echo "$bad"; status=1; fi
  fi
}
check base 'base/'
bad=$(grep -rnE '^\s*#\s*include\s*<Q' base --include='*.h' --include='*.cpp' | grep -v '^base/file_name_text\.h:' || true)
if [ -n "$bad" ]; then echo "base includes Qt outside file_name_text.h:"; echo "$bad"; status=1; fi
for f in imaging/core imaging/transforms imaging/formats; do check "$f" 'base/|imaging/' 'Q'; done
check imaging/qt 'base/|imaging/'
check platform 'base/|imaging/|platform/'
check components 'base/|imaging/|platform/|components/'
check app/core 'base/|imaging/|components/|platform/|app/core/' 'QtWidgets|QWidget|QApplication|QDialog|QMainWindow|QLabel|QPushButton'
exit $status
