#!/usr/bin/env bash
# Decoding from the main menu in a real terminal: an archived data file and
# a Palm archive, from the picker to the files on disk.
BUILD=$(cd "$1" && pwd)
. "$(dirname "$0")/lib.sh"

"$BUILD/tools/sim/torvix-sim" dat --seed 21 --flights 3 --rows 40 -o "$E2E_DIR/R180901.DAT" >/dev/null
"$BUILD/tools/sim/torvix-sim" pdb --seed 22 --flights 1 --rows 30 -o "$E2E_DIR/LOGBOOK.PDB" >/dev/null

start_shell
type_line "$BUILD/torvix; echo exit=\$?"
wait_for 'De-Compress Archived Data' 10 || fail "no menu"

keys Down Enter
wait_for 'Up/Dn Arrow Highlights, Enter Selects, Esc Aborts' 5 || fail "no picker"
wait_for '^   R180901\.DAT' 5 || fail "data file not listed"
keys Enter
wait_for 'Press any key to continue' 20 || fail "decoding did not finish"
[ "$(screen_text | grep -c '^Flt#')" -eq 3 ] || fail "expected three flight lines"
screen_text | grep -q '^QMX830  Ver' || fail "no model line"
keys Space
wait_for 'End Program' 5 || fail "not back at the menu"
is_highlighted "De-Compress Archived Data" || fail "highlight not kept on the entry that ran"
[ "$(ls "$E2E_DIR"/F*.CSV | wc -l)" -eq 3 ] || fail "expected three CSV files"
[ -s "$E2E_DIR/R180901.TXT" ] || fail "no summary file"

keys Up Enter
wait_for '^   LOGBOOK\.PDB' 5 || fail "archive not listed"
keys Enter
wait_for 'Press any key to continue' 20 || fail "archive decoding did not finish"
keys Enter
wait_for 'End Program' 5 || fail "not back at the menu after the archive"
[ -s "$E2E_DIR/LOGBOOK.DAT" ] || fail "archive not converted"
[ -s "$E2E_DIR/LOGBOOK.TXT" ] || fail "no summary of the archive"

keys Escape
wait_for 'exit=0' 10 || fail "Esc did not end the program"
echo "PASS"
