#!/usr/bin/env bash
# The include check passes a tree that keeps to the graph and fails each
# kind of break: upward, sideways between decoder and download, into app,
# and a system header outside platform.
set -u
CHECK=$1
TREE=$(mktemp -d)
trap 'rm -rf "$TREE"' EXIT

fail() { echo "FAIL: $*"; exit 1; }

make_tree() {
  rm -rf "${TREE:?}"/*
  mkdir -p "$TREE"/{platform,core,output,decoder,download,app}
  echo '#include <unistd.h>' > "$TREE/platform/files.cpp"
  echo '#include "platform/files.h"' > "$TREE/core/errors.cpp"
  printf '#include "core/errors.h"\n#include <vector>\n' > "$TREE/output/csv.cpp"
  echo '#include "output/csv.h"' > "$TREE/decoder/driver.cpp"
  echo '#include "core/errors.h"' > "$TREE/download/session.cpp"
  printf '#include "decoder/driver.h"\n#include "download/session.h"\n' > "$TREE/app/main.cpp"
}

make_tree
bash "$CHECK" "$TREE" >/dev/null || fail "a tree that keeps to the graph was refused"

breaks=(
  "core/errors.cpp|#include \"output/csv.h\"|upward"
  "decoder/driver.cpp|#include \"download/session.h\"|decoder to download"
  "download/session.cpp|#include \"decoder/driver.h\"|download to decoder"
  "output/csv.cpp|#include \"app/program.h\"|into app"
  "decoder/driver.cpp|#include <termios.h>|termios outside platform"
  "core/errors.cpp|  #  include <curses.h>|curses outside platform"
)
for case in "${breaks[@]}"; do
  IFS='|' read -r file line legend <<<"$case"
  make_tree
  echo "$line" >> "$TREE/$file"
  output=$(bash "$CHECK" "$TREE") && fail "$legend was not found"
  grep -q "$file" <<<"$output" || fail "$legend: the report does not name $file: $output"
done
echo "the include check finds every kind of break"
