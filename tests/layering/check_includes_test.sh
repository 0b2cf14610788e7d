#!/usr/bin/env bash
# The include check passes a tree that keeps to the graph and fails each
# kind of break: upward, sideways between decoder and download, into app,
# a path that climbs with "..", and a header of the operating system (or of
# anything but the standard library) outside platform.
set -u
CHECK=$1
TREE=$(mktemp -d)
trap 'rm -rf "$TREE"' EXIT

fail() { echo "FAIL: $*"; exit 1; }

make_tree() {
  rm -rf "${TREE:?}"/*
  mkdir -p "$TREE"/{platform,platform/win,core,output,decoder,download,app}
  printf '#include <unistd.h>\n#include <sys/stat.h>\n#include <poll.h>\n#include <csignal>\n' > "$TREE/platform/files.cpp"
  printf '#include <windows.h>\n#include "platform/files.h"\n' > "$TREE/platform/win/files.cpp"
  echo '#include "platform/files.h"' > "$TREE/core/errors.cpp"
  printf '#include "core/errors.h"\n#include <vector>\n#include <cstdio>\n' > "$TREE/output/csv.cpp"
  echo '#pragma once' > "$TREE/core/errors.h"
  printf '#include "platform/screen.h"\n' > "$TREE/core/screen_kit.h"
  printf '#include "output/csv.h"\n#include <thread>\n#include <mutex>\n' > "$TREE/decoder/driver.cpp"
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
  "app/main.cpp|#include <poll.h>|poll outside platform"
  "app/main.cpp|#include <sys/stat.h>|a sys/ header outside platform"
  "output/csv.cpp|#include <dirent.h>|dirent outside platform"
  "app/main.cpp|#include <csignal>|csignal outside platform"
  "app/main.cpp|#include <signal.h>|signal.h outside platform"
  "decoder/driver.cpp|#include <pthread.h>|pthread outside platform"
  "download/session.cpp|#include <windows.h>|windows.h outside platform"
  "core/errors.cpp|#include <gtest/gtest.h>|a library outside the standard one"
  "app/main.cpp|#include \"../tests/support/test_core.h\"|a path that climbs"
  "decoder/driver.cpp|#include \"output/../app/program.h\"|a path that climbs back into a folder"
  "platform/files.cpp|#include <../platform/x.h>|a climbing path in platform"
  "decoder/driver.cpp|#include \"core/core_state.h\"|the core's screen state in the decoder"
  "output/csv.cpp|#include \"platform/screen.h\"|the screen in an output"
  "decoder/driver.cpp|#include \"platform/console.h\"|the console in the decoder"
  "core/errors.h|#include \"core/screen_kit.h\"|the screen kit reached through a header the outputs include"
)
for case in "${breaks[@]}"; do
  IFS='|' read -r file line legend <<<"$case"
  make_tree
  echo "$line" >> "$TREE/$file"
  output=$(bash "$CHECK" "$TREE") && fail "$legend was not found"
  grep -q "$file" <<<"$output" || fail "$legend: the report does not name $file: $output"
done
echo "the include check finds every kind of break"
