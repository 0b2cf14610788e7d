#!/usr/bin/env bash
# Checks what the build's targets link against the module graph
# (ARCHITECTURE.md): everything a target links, directly or through other
# libraries, belongs to a folder the target's folder may use, and no test
# links the terminal. The simulator (sim) and the fuzz targets (fuzz) are not
# part of src/: what they link is judged as what their users link.
# The link graph is the file CMake writes (torvix_write_link_graph), a line
# per target: "<kind> <target> <folder> : <project libraries it links>",
# kind "test" for a test executable, "target" for the rest.
# Prints every link that breaks the graph and exits 1 when there is one.
# Usage: tools/check_links.sh LINK_GRAPH_FILE
set -euo pipefail
GRAPH=$1

source "$(dirname "$0")/module_graph.sh"
declare -A IS_SRC_FOLDER=()
for folder in "${!MAY_USE[@]}"; do IS_SRC_FOLDER[$folder]=1; done
# The tools' folders: the simulator builds data files with the decoder's
# tables (its tests read the decoding's lines off the presenter's screen);
# the fuzz targets drive the decoder, its presenter and the download.
MAY_USE[sim]="present decoder output core platform"
MAY_USE[fuzz]="present decoder download output core platform"
# The analysis bench drives the simulator, the report and its analysis.
MAY_USE[bench]="report analysis present decoder output core platform"
TERMINAL=torvix_terminal

declare -A KIND=() FOLDER=() LINKS=()
while read -r kind target folder colon links; do
  [ -z "${kind:-}" ] && continue
  if [ "$colon" != ":" ]; then
    echo "$GRAPH: not a link graph line: $kind $target $folder $colon"
    exit 1
  fi
  KIND[$target]=$kind
  FOLDER[$target]=$folder
  LINKS[$target]=${links:-}
done <"$GRAPH"
if [ ${#KIND[@]} -eq 0 ]; then
  echo "$GRAPH: no targets"
  exit 1
fi

status=0
complain() {
  echo "$1"
  status=1
}

# Every library the target links, with the library it comes through:
# REACHED[library]="through" ("" for a direct link).
declare -A REACHED
linkClosure() {
  REACHED=()
  local queue=("$1") next lib
  while [ ${#queue[@]} -gt 0 ]; do
    next=${queue[0]}
    queue=("${queue[@]:1}")
    for lib in ${LINKS[$next]:-}; do
      [ -n "${REACHED[$lib]+set}" ] && continue
      if [ "$next" = "$1" ]; then REACHED[$lib]=""; else REACHED[$lib]=$next; fi
      queue+=("$lib")
    done
  done
}

for target in "${!KIND[@]}"; do
  folder=${FOLDER[$target]}
  if [ -z "${MAY_USE[$folder]+set}" ]; then
    complain "$target: folder '$folder' is not part of the module graph"
    continue
  fi
  linkClosure "$target"
  for lib in "${!REACHED[@]}"; do
    through=${REACHED[$lib]:+ (through ${REACHED[$lib]})}
    if [ "${KIND[$target]}" = test ] && [ "$lib" = "$TERMINAL" ]; then
      complain "$target links $lib$through: no test links the terminal"
    fi
    used=${FOLDER[$lib]:-}
    if [ -z "$used" ]; then
      complain "$target links $lib$through, which the link graph does not describe"
    elif [ -n "${IS_SRC_FOLDER[$used]+set}" ] && [[ " ${MAY_USE[$folder]} " != *" $used "* ]]; then
      complain "$target links $lib$through: $folder may not use $used"
    fi
  done
done

if [ $status -eq 0 ]; then echo "links follow the module graph"; fi
exit $status
