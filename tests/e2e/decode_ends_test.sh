#!/usr/bin/env bash
# How a decoding ends when it does not end well: SIGINT to torvix-decode in
# the middle of a large file, a standard output nobody reads, two inputs
# with one summary name, and the terminal closed (SIGHUP) at torvix's
# "Press any key to continue".
BUILD=$(cd "$1" && pwd)
. "$(dirname "$0")/lib.sh"
export SOURCE_DATE_EPOCH=1545177600  # the same heading date in every run
cd "$E2E_DIR" && mkdir ref interrupted piped twice
"$BUILD/tools/sim/torvix-sim" dat --seed 5 --flights 129 --whole-flights -o BIG.DAT >/dev/null
(cd ref && "$BUILD/torvix-decode" ../BIG.DAT > screen.txt) || fail "reference decoding failed"
# The flight files in the order the decoder writes them.
mapfile -t order < <(sed -n 's/^Flt# *[0-9]* - *\(F[0-9A-Z]*\.CSV\).*/\1/p' ref/screen.txt)
[ "${#order[@]}" -eq 129 ] || fail "the reference decoding wrote ${#order[@]} flight files"

# SIGINT once the first flight file is there (files of flights ahead are
# opened at about the same time): the flights before the one being written
# are whole, that one is named as cut short, nothing of a later flight and
# no hidden temporary is left, and the status is 130. Should the decoding
# finish first, everything must be whole and the status 0.
cd interrupted
# A background job of a script starts with SIGINT ignored: env gives it back.
env --default-signal=INT "$BUILD/torvix-decode" ../BIG.DAT > screen.txt 2> errors.txt &
pid=$!
until compgen -G 'F*.CSV' >/dev/null || ! kill -0 "$pid" 2>/dev/null; do :; done
kill -INT "$pid" 2>/dev/null
wait "$pid"
status=$?
cut=$(sed -n 's/^torvix-decode: \.\.\/BIG\.DAT: \(F[0-9A-Z]*\.CSV\) is cut short: the decoding ended while it was being written$/\1/p' errors.txt)
if [ "$status" -eq 130 ]; then
  head -1 errors.txt | grep -qx 'torvix-decode: ../BIG.DAT: Interrupted' || fail "no Interrupted line: $(cat errors.txt)"
  [ "$(wc -l < errors.txt)" -eq $((1 + (${#cut} > 0))) ] || fail "unexpected error lines: $(cat errors.txt)"
  [ ! -e BIG.TXT ] || fail "a summary of an interrupted decoding"
else
  [ "$status" -eq 0 ] && [ ! -s errors.txt ] || fail "status $status after SIGINT: $(cat errors.txt)"
  cmp -s BIG.TXT ../ref/BIG.TXT || fail "the summary of the finished decoding differs"
fi
[ -z "$(find . -name '.*.tmp')" ] || fail "hidden temporaries left: $(find . -name '.*.tmp')"
left=$(ls F*.CSV 2>/dev/null | wc -l)
for ((i = 0; i < left; i++)); do
  name=${order[$i]}
  [ -e "$name" ] || fail "the files left are not the first flights' ($name is missing): $(ls F*.CSV)"
  if [ "$name" = "$cut" ]; then
    [ $((i + 1)) -eq "$left" ] || fail "$cut, cut short, is not the last flight begun"
  else
    cmp -s "$name" "../ref/$name" || fail "$name is not whole"
  fi
done
[ -z "$cut" ] || [ -e "$cut" ] || fail "$cut is named as cut short but is not there"
cd ..

# A reader that leaves early (`| head -1`) does not end the decoding: every
# file whole, the summary written, status 0, nothing on stderr.
cd piped
"$BUILD/torvix-decode" ../BIG.DAT 2> errors.txt | head -1 > first.txt
status=${PIPESTATUS[0]}
[ "$status" -eq 0 ] || fail "torvix-decode | head -1 gave status $status"
[ ! -s errors.txt ] || fail "a closed standard output is reported: $(cat errors.txt)"
grep -q '^QMX830' first.txt || fail "head got no first line: $(cat first.txt)"
cmp -s BIG.TXT ../ref/BIG.TXT || fail "the summary is missing or differs"
for name in "${order[@]}"; do cmp -s "$name" "../ref/$name" || fail "$name is not whole"; done
cd ..

# Two inputs whose summaries have one name: the second is not decoded.
mkdir -p twice/a twice/b && cd twice
"$BUILD/tools/sim/torvix-sim" dat --seed 31 --flights 2 --rows 20 -o a/R1.DAT >/dev/null
"$BUILD/tools/sim/torvix-sim" dat --seed 32 --flights 3 --rows 20 -o b/R1.DAT >/dev/null
"$BUILD/torvix-decode" a/R1.DAT b/R1.DAT > screen.txt 2> errors.txt
status=$?
[ "$status" -eq 1 ] || fail "a refused input must give status 1, not $status"
grep -qx 'torvix-decode: b/R1.DAT: its summary R1.TXT would replace the one of a/R1.DAT; not decoded' errors.txt ||
  fail "the refusal is not told: $(cat errors.txt)"
[ "$(ls F*.CSV | wc -l)" -eq 2 ] && [ "$(wc -l < R1.TXT)" -eq 2 ] || fail "b/R1.DAT was decoded after all"
cd ..

# The terminal closed at "Press any key to continue": the summary is still
# written, the status is 128 + SIGHUP.
cp twice/a/R1.DAT R180901.DAT
(mkdir headless && cd headless && "$BUILD/torvix-decode" ../R180901.DAT >/dev/null) || fail "headless decoding failed"
start_shell
type_line "$BUILD/torvix; echo exit=\$?"
wait_for 'De-Compress Archived Data' 10 || fail "no menu"
keys Down Enter
wait_for '^   R180901\.DAT' 5 || fail "data file not listed"
keys Enter
wait_for 'Press any key to continue' 20 || fail "decoding did not finish"
torvix_pid=$(ps -o pid= --ppid "$(tmx display-message -p '#{pane_pid}')" | tr -d ' ')
[ -n "$torvix_pid" ] || fail "torvix's process not found"
[ ! -e R180901.TXT ] || fail "the summary came before the key"
kill -HUP "$torvix_pid"
wait_for 'exit=129' 10 || fail "SIGHUP at the prompt did not end torvix with 129"
cmp -s R180901.TXT headless/R180901.TXT || fail "the summary was not written whole before the end"
echo "PASS"
