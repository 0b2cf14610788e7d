#!/usr/bin/env bash
# A download through a pseudo-terminal in a real terminal: COM1 set to 19200
# on the configure screen, the simulator plays a data file, torvix stores it
# byte for byte, and "De-Compress New Data" decodes it.
BUILD=$(cd "$1" && pwd)
. "$(dirname "$0")/lib.sh"

SIM="$BUILD/tools/sim/torvix-sim"
[ -x "$SIM" ] || { echo "FAIL: $SIM not built"; exit 1; }
"$SIM" dat --flights 2 --rows 60 -o "$E2E_DIR/demo.SRC" || { echo "FAIL: no demo data file"; exit 1; }

# COM1: is a link that is pointed at the simulator's line once it exists.
E2E_ENV="TORVIX_COM1=$E2E_DIR/com1"
start_shell
type_line "$BUILD/torvix; echo exit=\$?"
wait_for 'Torvix V1\.51P' 10 || fail "no banner"

# Configure Com Port: COM1: and 19200, saved.
keys Down Down Down Down Enter
wait_for 'Set Port - COM1:' 5 || fail "no configure screen"
keys Down Down Down Down Enter
wait_until 5 is_highlighted "Set 19200 Baud (Fast)" || fail "19200 not chosen"
keys Down Down Enter
wait_for 'Port-COM1:  Baud-19200 \*\* Saved \*\*' 5 || fail "settings not saved"
wait_for 'End Program' 5 || fail "not back at the menu"
[ "$(cat "$E2E_DIR/TORVIX.CFG")" = "$(printf '"COM1:","19200"\r')" ] || fail "TORVIX.CFG holds $(cat -A "$E2E_DIR/TORVIX.CFG")"

# The instrument's side, then "Download New Data" (the menu is on entry 4).
"$SIM" send --pty --baud 19200 --wait-start 3 --final-silence 9 "$E2E_DIR/demo.SRC" >"$E2E_DIR/sim.out" 2>"$E2E_DIR/sim.err" &
SIM_PID=$!
wait_until 5 test -s "$E2E_DIR/sim.out"
SLAVE=$(head -1 "$E2E_DIR/sim.out")
[ -e "$SLAVE" ] || fail "simulator gave no pty ($(cat "$E2E_DIR/sim.err"))"
ln -s "$SLAVE" "$E2E_DIR/com1"
keys Up Up Enter
wait_for "Waiting to Download Data\.  Press 'ESC' to Abort\." 5 || fail "no waiting message"
screen_text | sed -n 2p | grep -q '^COM1:19200,N,8,1,CS0,DS0,CD0,IR4' || fail "open string not on row 2"
wait_for "Downloading\.\.\.             Press 'ESC' to Abort\." 10 || fail "transfer not seen"
wait_for 'Download End' 20 || fail "no Download End"
wait_for 'File Done  ' 5 || fail "no File Done"
wait_for '   New Download File: R[0-9]{6}[A-Z]*\.DAT' 10 || fail "no new download file"
NAME=$(screen_text | grep -oE 'New Download File: R[0-9]{6}[A-Z]*\.DAT' | sed 's/.*: //')
wait "$SIM_PID" || fail "simulator failed: $(cat "$E2E_DIR/sim.err")"
cmp "$E2E_DIR/demo.SRC" "$E2E_DIR/$NAME" || fail "$NAME differs from the bytes sent"

# "De-Compress New Data" (the menu is back on entry 0).
keys Down Down Down Enter
wait_for 'Press any key to continue' 30 || fail "decoding did not finish"
keys Space
wait_for 'End Program' 10 || fail "not back at the menu after decoding"
ls "$E2E_DIR"/F*.CSV >/dev/null 2>&1 || fail "no CSV file written"
[ -f "$E2E_DIR/${NAME%.DAT}.TXT" ] || fail "no summary file"

keys Escape
wait_for 'exit=0' 10 || fail "torvix did not end"
echo "PASS"
