#!/usr/bin/env bash
# The built torvix in a real terminal: banner, menu, highlight, the end.
BUILD=$(cd "$1" && pwd)
. "$(dirname "$0")/lib.sh"

start_shell
type_line "stty -a | grep -o ' icanon\| echo ' | tr -d ' ' | sort | tr '\n' '+'; echo"
wait_for '^(echo\+icanon|icanon\+echo)\+' 5 || fail "shell not in its normal modes"
type_line "$BUILD/torvix; echo exit=\$?"

wait_for 'Torvix V1\.51P' 10 || fail "no banner"
check_main_menu 5

keys Enter
wait_for 'No Archive File Found' 5 || fail "empty picker not reported"

keys Escape
wait_for 'exit=0' 10 || fail "Esc did not end the program"
screen_text | grep -q 'End of Program' || fail "End of Program not left on the screen"

type_line "stty -a | grep -o ' icanon\| echo ' | tr -d ' ' | sort | tr '\n' '+'; echo"
modes_reported_twice() { [ "$(screen_text | grep -cE '^(echo\+icanon|icanon\+echo)\+')" -ge 2 ]; }
wait_until 5 modes_reported_twice || fail "terminal modes not restored"
# Without UTF-8 the double lines fall back to plain ASCII.
type_line "clear; LANG=C LC_ALL=C $BUILD/torvix; echo exit=\$?"
wait_for '^==Torvix V1\.51P==' 10 || fail "no ASCII banner without UTF-8"
keys Escape
wait_for 'exit=0' 10 || fail "Esc did not end the ASCII run"
echo "PASS"
