#!/usr/bin/env bash
# A download into torvix.exe under Wine: the simulator plays a data file into
# a pseudo-terminal that Wine's COM1 is mapped to, torvix.exe stores it byte
# for byte; then Esc during a second download keeps what came before it.
. "$(dirname "$0")/e2e_lib.sh"

"$SIM" dat --flights 2 --rows 60 -o "$E2E_DIR/demo.SRC" >/dev/null || { echo "FAIL: no demo data file"; exit 1; }
"$SIM" dat --seed 7 --flights 3 --rows 400 -o "$E2E_DIR/long.SRC" >/dev/null || { echo "FAIL: no long data file"; exit 1; }
printf '"COM1:","19200"\r' >"$E2E_DIR/TORVIX.CFG"
use_wine_com1

# play FILE TAG: the instrument's side on a new pseudo-terminal, COM1 pointed
# at it; SIM_PID is the simulator's. It waits generously before it plays, so
# that torvix.exe has the port open (opening it empties its buffer).
play() {
  "$SIM" send --pty --baud 19200 --wait-start 6 --final-silence 9 "$1" >"$E2E_DIR/$2.out" 2>"$E2E_DIR/$2.err" &
  SIM_PID=$!
  wait_until 10 test -s "$E2E_DIR/$2.out" || fail "simulator gave no pty ($(cat "$E2E_DIR/$2.err"))"
  ln -sfn "$(head -1 "$E2E_DIR/$2.out")" "$COM1_LINK"
}
new_file_name() { screen_text | grep -oE "New Download File: $1" | tail -1 | sed 's/.*: //'; }

start_torvix
play "$E2E_DIR/demo.SRC" first
keys Down Down Enter
wait_for "Waiting to Download Data\.  Press 'ESC' to Abort\." 20 || fail "no waiting message"
screen_text | sed -n 2p | grep -q '^COM1:19200,N,8,1,CS0,DS0,CD0,IR4' || fail "open string not on row 2"
wait_for "Downloading\.\.\.             Press 'ESC' to Abort\." 30 || fail "transfer not seen"
wait_for 'Download End' 40 || fail "no Download End"
wait_for '   New Download File: R[0-9]{6}\.DAT' 20 || fail "no new download file"
NAME=$(new_file_name 'R[0-9]{6}\.DAT')
wait "$SIM_PID" || fail "simulator failed: $(cat "$E2E_DIR/first.err")"
cmp "$E2E_DIR/demo.SRC" "$E2E_DIR/$NAME" || fail "$NAME differs from the bytes sent"

# Esc while bytes come: the download ends at once and keeps what was written.
play "$E2E_DIR/long.SRC" second
keys Down Down Enter
wait_for "Downloading\.\.\.             Press 'ESC' to Abort\." 30 || fail "second transfer not seen"
keys Escape
wait_for '   New Download File: R[0-9]{6}A\.DAT' 20 || fail "Esc did not end the download with its file kept"
SECOND=$(new_file_name 'R[0-9]{6}A\.DAT')
kill "$SIM_PID" 2>/dev/null
wait "$SIM_PID" 2>/dev/null
SIZE=$(stat -c %s "$E2E_DIR/$SECOND")
[ "$SIZE" -lt "$(stat -c %s "$E2E_DIR/long.SRC")" ] || fail "$SECOND is whole: Esc did not stop the download"
cmp -n "$SIZE" "$E2E_DIR/long.SRC" "$E2E_DIR/$SECOND" || fail "$SECOND is not the beginning of the bytes sent"

keys Escape
wait_for 'exit=0' 20 || fail "torvix.exe did not end"
echo "PASS"
