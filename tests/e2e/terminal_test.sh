#!/usr/bin/env bash
# What a terminal throws at torvix: a TERM it cannot use, Alt chords, a
# window too small for the screen.
BUILD=$(cd "$1" && pwd)
. "$(dirname "$0")/lib.sh"

start_shell

# TERM unset, "dumb" or unknown: one line naming the problem and the way out, status 1.
for case in "env -u TERM:TERM is not set" "env TERM=dumb:\"dumb\" cannot place text" \
            "env TERM=no-such-terminal:\"no-such-terminal\" is not known"; do
  run=${case%%:*}
  expected=${case#*:}
  out=$($run "$BUILD/torvix" 2>&1 </dev/null)
  status=$?
  [ "$status" -eq 1 ] || fail "$run: exit status $status"
  [ "$(printf '%s\n' "$out" | wc -l)" -eq 1 ] || fail "$run: more than one line: $out"
  case "$out" in
    *"$expected"*"set TERM=xterm-256color"*) ;;
    *) fail "$run: said: $out" ;;
  esac
done

type_line "$BUILD/torvix; echo exit=\$?"
wait_for 'Torvix V1\.51P' 10 || fail "no banner"
keys Down
wait_until 5 is_highlighted "De-Compress Archived Data" || fail "Down did not move the highlight"

# Alt chords (Esc and the key at once) are extended keys no entry uses: ignored.
keys M-a M-1 M-x M-Z M-/
keys Down
wait_until 5 is_highlighted "Download New Data" || fail "an Alt chord was not ignored"
screen_text | grep -q 'exit=' && fail "an Alt chord ended the program"

# Too small: a message that fits and says how to leave; Esc leaves.
tmx resize-window -x 40 -y 20
joined() { screen_text | tr '\n' ' ' | tr -s ' '; }
says_how_to_leave() { joined | grep -qF 'Please enlarge it, or press Esc or Ctrl-C to leave.'; }
wait_until 5 says_how_to_leave || fail "the small screen does not say how to leave (or cuts a word)"
joined | grep -qF 'Torvix needs a terminal of at least 80 columns and 24 rows (this one has 40 x 20).' ||
  fail "the small screen's message is cut"
keys Escape
wait_for 'exit=0' 10 || fail "Esc did not leave from the small screen"
# The last words are folded by torvix, not wrapped by the terminal.
export LC_ALL=C.UTF-8  # ${#line} counts characters
while IFS= read -r line; do
  [ "${#line}" -le 40 ] || fail "a line of the last words was wrapped: $line"
done < <(tmx capture-pane -p -J)
screen_text | grep -q 'De-Compress Palm Pilot Data' || fail "the last words are missing"

# Back at full size. File names reach the screen as their characters, and a
# control byte in a name as its glyph, never as a control sequence.
tmx resize-window -x 80 -y 25
touch "$E2E_DIR/Ünïcödé.DAT" "$E2E_DIR/$(printf 'a\033[2J.DAT')"
type_line "clear; $BUILD/torvix; echo exit=\$?"
# The last run's words hold the banner too: first wait for them to be cleared.
cleared() { ! screen_text | grep -q 'exit=0'; }
wait_until 10 cleared || fail "the screen was not cleared"
wait_for 'Torvix V1\.51P' 10 || fail "no banner the second time"
keys Down Enter
wait_for '^   Ünïcödé\.DAT' 5 || fail "a UTF-8 name is not shown as itself"
screen_text | grep -q '^   a←\[2J\.DAT' || fail "a name's Esc byte is not shown as its glyph"
screen_text | grep -q 'Up/Dn Arrow Highlights' || fail "a name cleared the screen"
keys Escape
wait_for 'No Archive File Found' 5 || fail "not back at the menu"

# A lone Esc still ends the program at once.
keys Escape
wait_for 'exit=0' 5 || fail "a lone Esc did not end the program"
echo "PASS"
