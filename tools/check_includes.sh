#!/usr/bin/env bash
# Checks the includes of src/ against the module graph (ARCHITECTURE.md):
# each folder may include itself and the folders it may use, nothing else;
# only platform/ includes the operating system's terminal, serial and
# descriptor headers. Prints every include that breaks the graph and exits
# 1 when there is one.
# Usage: tools/check_includes.sh [SRC_DIR]
set -euo pipefail
SRC=${1:-$(cd "$(dirname "$0")/../src" && pwd)}

# What each folder may use (the graph's arrows, already followed through).
declare -A MAY_USE=(
  [platform]="platform"
  [core]="core platform"
  [output]="output core platform"
  [decoder]="decoder output core platform"
  [download]="download core platform"
  [report]="report decoder output core platform"
  [app]="app report decoder download output core platform"
)
SYSTEM_ONLY_IN_PLATFORM='^(curses|ncurses|ncursesw/curses|termios|fcntl|unistd)\.h$'

status=0
complain() {
  echo "$1"
  status=1
}

while IFS= read -r -d '' file; do
  rel=${file#"$SRC"/}
  folder=${rel%%/*}
  if [ -z "${MAY_USE[$folder]+set}" ]; then
    complain "$rel: folder '$folder' is not part of the module graph"
    continue
  fi
  while IFS= read -r line; do
    number=${line%%:*}
    text=${line#*:}
    if [[ $text =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([^\"]+)\" ]]; then
      target=${BASH_REMATCH[1]}
      used=${target%%/*}
      if [ "$used" = "$target" ]; then
        complain "$rel:$number: \"$target\" names no folder"
      elif [[ " ${MAY_USE[$folder]} " != *" $used "* ]]; then
        complain "$rel:$number: $folder may not include $target"
      fi
    elif [[ $text =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\<([^\>]+)\> ]]; then
      header=${BASH_REMATCH[1]}
      if [ "$folder" != platform ] && [[ $header =~ $SYSTEM_ONLY_IN_PLATFORM ]]; then
        complain "$rel:$number: only platform may include <$header>"
      fi
    fi
  done < <(grep -n '^[[:space:]]*#[[:space:]]*include' "$file" || true)
done < <(find "$SRC" -type f \( -name '*.h' -o -name '*.cpp' \) -print0)

if [ $status -eq 0 ]; then echo "includes follow the module graph"; fi
exit $status
