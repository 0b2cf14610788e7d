#!/usr/bin/env bash
# torvix.exe on the console under Wine: banner, menu and highlight, a decode
# through the menu giving the very files the Linux build gives, and every
# way out (Esc, Ctrl-C, Esc on the "too small" screen) leaving the console
# usable with the last screen's words on it.
. "$(dirname "$0")/e2e_lib.sh"

"$SIM" dat --seed 21 --flights 3 --rows 40 -o "$E2E_DIR/R180901.DAT" >/dev/null
mkdir "$E2E_DIR/linux"
(cd "$E2E_DIR/linux" && SOURCE_DATE_EPOCH=1700000000 "$LINUX_BUILD/torvix-decode" ../R180901.DAT >/dev/null) ||
  { echo "FAIL: the Linux build did not decode the file"; exit 1; }

E2E_ENV="SOURCE_DATE_EPOCH=1700000000"
start_torvix
check_main_menu 10

# De-Compress Archived Data: the picker, the decode, the files.
keys Down Enter
wait_for '^   R180901\.DAT' 10 || fail "data file not listed"
keys Enter
wait_for 'Press any key to continue' 30 || fail "decoding did not finish"
[ "$(screen_text | grep -c '^Flt#')" -eq 3 ] || fail "expected three flight lines"
keys Space
wait_for 'End Program' 10 || fail "not back at the menu"
for made in "$E2E_DIR"/linux/*; do
  name=$(basename "$made")
  cmp -s "$made" "$E2E_DIR/$name" || fail "$name differs from the Linux build's"
done
[ "$(ls "$E2E_DIR"/F*.CSV | wc -l)" -eq 3 ] || fail "expected three CSV files"

keys Escape
wait_for 'exit=0' 20 || fail "Esc did not end the program"
screen_text | grep -q 'End of Program' || fail "End of Program not left on the console"

# Ctrl-C at the menu ends the program as SIGINT does on Linux.
type_line "clear; $WINE $TORVIX_EXE; echo exit=\$?"
wait_for 'End Program' 30 || fail "no menu for Ctrl-C"
keys C-c
wait_for 'exit=130' 20 || fail "Ctrl-C did not end the program with status 130"
screen_text | grep -q 'End Program' || fail "the menu's words not left on the console after Ctrl-C"
type_line "echo console-ok"
wait_for '^console-ok' 10 || fail "the console does not take a command after Ctrl-C"

# A console smaller than 80x24: the message says how to leave; Esc leaves.
tmx resize-window -x 60 -y 20
type_line "clear; $WINE $TORVIX_EXE; echo exit=\$?"
wait_for 'Torvix needs a terminal of at least 80 columns and 24 rows' 30 || fail "no too-small message"
screen_text | grep -q 'this one has 60 x 20' || fail "too-small message does not give the console's size"
keys Escape
wait_for 'exit=0' 20 || fail "Esc did not leave from the small console"
echo "PASS"
