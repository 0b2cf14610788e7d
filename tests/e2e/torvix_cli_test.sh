#!/usr/bin/env bash
# torvix on a terminal whose standard input or output is redirected: one
# line on stderr naming the stream, status 1, nothing drawn.
BUILD=$(cd "$1" && pwd)
. "$(dirname "$0")/lib.sh"

start_shell

# redirection | the stream named
cases=("</dev/null|standard input is not a terminal"
       ">drawn.txt|standard output is not a terminal"
       "</dev/null >drawn.txt|standard input and output are not a terminal")
n=0
for case in "${cases[@]}"; do
  # Each case's status line is its own (done1=, done2=...): the one before
  # may still be on the screen when the next command is typed.
  n=$((n + 1))
  redirection=${case%%|*}
  expected=${case#*|}
  rm -f "$E2E_DIR/drawn.txt" "$E2E_DIR/said.txt"
  type_line "clear; $BUILD/torvix $redirection 2>said.txt; echo done$n=\$?"
  wait_for "^done$n=[0-9]" 10 || fail "torvix $redirection did not end"
  screen_text | grep -q "^done$n=1\$" || fail "torvix $redirection: not status 1"
  [ "$(wc -l <"$E2E_DIR/said.txt")" -eq 1 ] || fail "torvix $redirection: not one line: $(cat "$E2E_DIR/said.txt")"
  grep -q "^torvix: $expected" "$E2E_DIR/said.txt" || fail "torvix $redirection said: $(cat "$E2E_DIR/said.txt")"
  screen_text | grep -q 'Torvix V1\.51P' && fail "torvix $redirection drew its screen"
  [ ! -s "$E2E_DIR/drawn.txt" ] || fail "torvix $redirection wrote on its output: $(cat -v "$E2E_DIR/drawn.txt")"
done
echo "PASS"
