#!/usr/bin/env bash
# The logbook's goals. On one processor (taskset -c 0), in turn in five
# rounds: `torvix-log add` of the largest data file (129 flights of about
# 130 000 bytes) into a new logbook against torvix-decode of it (goal:
# add / decode <= 3 in median wall time), and adding it again, which stores
# nothing (goal: less than one decode). The logbook's size against the
# bytes of the distinct flights it holds (goal: at most 1.25 times, plus
# 1 MB). The report of an aircraft of 9 999 flights, the most a series of
# numbered flights holds (goal: under 2 s, its page under 5 MB). Then adds
# killed at random moments: each leaves a logbook that PRAGMA
# integrity_check passes, holding the files added whole and nothing of the
# one killed, or all of it.
# Usage: bench/logbook_bench.sh [BUILD_DIR]
set -eu
BUILD=$(cd "${1:-build}" && pwd)
DIR=$(mktemp -d "${TMPDIR:-/tmp}/torvix-logbook-bench-XXXXXX")
trap 'rm -rf "$DIR"' EXIT
cd "$DIR"
ONE_CPU=(taskset -c 0)
SIM="$BUILD/tools/sim/torvix-sim"
LOG="$BUILD/torvix-log"
status=0
verdict() {  # what, ok (0 or 1)
  if [ "$2" -eq 1 ]; then echo "  $1: ok"; else echo "  $1: MISSED"; status=1; fi
}
seconds_of() {  # the wall time of a command, in seconds
  local start end
  start=$(date +%s.%N)
  "$@" > /dev/null
  end=$(date +%s.%N)
  echo "$end - $start" | bc
}
median() { sort -g | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }

lengths=""
for n in $(seq 0 128); do lengths="$lengths --flight-bytes $n:130000"; done
# shellcheck disable=SC2086
"$SIM" dat --seed 5 --flights 129 --rows 5200 $lengths -o BIG.DAT
echo "data file: $(stat -c %s BIG.DAT) bytes, 129 flights"

decode_times="" add_times="" again_times=""
for round in 1 2 3 4 5; do
  rm -rf decoded log.sqlite && mkdir decoded
  decode_times="$decode_times $(cd decoded && seconds_of "${ONE_CPU[@]}" "$BUILD/torvix-decode" ../BIG.DAT)"
  add_times="$add_times $(seconds_of "${ONE_CPU[@]}" "$LOG" --db log.sqlite add BIG.DAT)"
  again_times="$again_times $(seconds_of "${ONE_CPU[@]}" "$LOG" --db log.sqlite add BIG.DAT)"
done
decode=$(echo "$decode_times" | tr ' ' '\n' | grep . | median)
add=$(echo "$add_times" | tr ' ' '\n' | grep . | median)
again=$(echo "$again_times" | tr ' ' '\n' | grep . | median)
echo "torvix-decode ${decode}s, add ${add}s, add again ${again}s (medians of five, one processor)"
verdict "add / decode = $(echo "scale=2; $add / $decode" | bc) <= 3" "$(echo "$add <= 3 * $decode" | bc)"
verdict "add again < decode" "$(echo "$again < $decode" | bc)"
"$LOG" --db log.sqlite add BIG.DAT | grep -q ': 129 flights, 0 new, 129 already in the logbook$' ||
  { echo "  adding again stored something"; status=1; }

flight_bytes=$(sqlite3 log.sqlite 'SELECT sum(length(bytes)) FROM flights')
size=$(stat -c %s log.sqlite)
echo "logbook ${size} bytes for ${flight_bytes} bytes of flights"
verdict "logbook <= 1.25 x flights + 1 MB" "$(echo "$size <= 1.25 * $flight_bytes + 1048576" | bc)"

# 9 999 flights of one aircraft, in downloads of 129 that overlap by 29.
rm -f trends.sqlite
for first in $(seq 1 100 9999); do
  count=$((first + 128 > 9999 ? 9999 - first + 1 : 129))
  "$SIM" dat --seed 9 --aircraft N10K --first-flight "$first" --flights "$count" --rows 60 -o "S$first.DAT"
  "$LOG" --db trends.sqlite add "S$first.DAT" > /dev/null
  rm "S$first.DAT"
done
flights=$("$LOG" --db trends.sqlite list | wc -l)
mkdir pages
report=$(seconds_of "$LOG" --db trends.sqlite report -o pages)
page=$(stat -c %s pages/N10K-trends.html)
echo "report of $flights flights: ${report}s, page ${page} bytes"
verdict "report < 2 s" "$(echo "$report < 2" | bc)"
verdict "page < 5 MB" "$([ "$page" -lt 5242880 ] && echo 1 || echo 0)"

# Adds killed at random moments.
rm -f killed.sqlite
whole=0 broken=0
for round in $(seq 1 20); do
  "$SIM" dat --seed "$round" --aircraft "K$round" --flights 40 --rows 400 -o K.DAT
  before=$(sqlite3 killed.sqlite 'SELECT count(*) FROM flights' 2>/dev/null || echo 0)
  "$LOG" --db killed.sqlite add K.DAT > /dev/null &
  sleep "0.$((RANDOM % 40))"
  kill -9 $! 2>/dev/null || true
  wait $! 2>/dev/null || true
  [ "$(sqlite3 killed.sqlite 'PRAGMA integrity_check')" = ok ] || broken=$((broken + 1))
  after=$(sqlite3 killed.sqlite 'SELECT count(*) FROM flights')
  if [ "$after" -eq "$before" ] || [ "$after" -eq $((before + 40)) ]; then whole=$((whole + 1)); else broken=$((broken + 1)); fi
done
echo "20 adds killed at random moments: $whole left the logbook whole"
verdict "every killed add left a whole logbook" "$([ "$broken" -eq 0 ] && echo 1 || echo 0)"
exit $status
