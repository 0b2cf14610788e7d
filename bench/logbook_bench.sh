#!/usr/bin/env bash
# The logbook's goals. On one processor (taskset -c 0), in turn in five
# rounds: `torvix-log add` of the largest data file (129 flights of about
# 130 000 bytes) into a new logbook against torvix-decode of it (goal:
# add / decode <= 3 in median wall time), and adding it again, which stores
# nothing (goal: less than one decode). The logbook's size against the
# bytes of the distinct flights it holds (goal: at most 1.25 times, plus
# 1 MB). The report of an aircraft of 9 999 flights, the most a series of
# numbered flights holds (goal: under 2 s, its page under 5 MB), and of one
# whose 9 999 flights all have findings, the newest flights' stories on the
# page up to its room for them (the same goals). Then adds
# killed at random moments: each leaves a logbook that PRAGMA
# integrity_check passes, holding the files added whole and nothing of the
# one killed, or all of it.
# PostgreSQL, each in a fresh schema: the add of the largest file on one
# processor (the server's processes on it too) against SQLite's (goal: at
# most 1.5 times in median wall time); 8 adds at once of 8 aircraft's files
# (129 flights of 2 000 rows, about 6.7 MB each) against one of them alone,
# on all processors (goal: at most 3 times, median of three); the report of
# the 9 999 flights (goal: under 2 s, the page SQLite's byte for byte).
# The server is TORVIX_TEST_PG's; without it the bench runs itself inside
# tools/with_test_postgres.sh, beside a server of its own.
# Usage: bench/logbook_bench.sh [BUILD_DIR]
set -eu
if [ -z "${TORVIX_TEST_PG:-}" ]; then
  exec "$(dirname "$0")/../tools/with_test_postgres.sh" bash "$0" "$@"
fi
BUILD=$(cd "${1:-build}" && pwd)
DIR=$(mktemp -d "${TMPDIR:-/tmp}/torvix-logbook-bench-XXXXXX")
SCHEMA_PREFIX="torvix_bench_$$"
schemas=""
cleanup() {
  local schema
  for schema in $schemas; do sql "DROP SCHEMA IF EXISTS $schema CASCADE" || true; done
  rm -rf "$DIR"
}
trap cleanup EXIT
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
sql() { PGOPTIONS="-c client_min_messages=warning" psql -X -q -A -t -v ON_ERROR_STOP=1 "$TORVIX_TEST_PG" -c "$1"; }
# NAME: a new schema; PG_URI is then the URI that keeps the logbook in it.
fresh_schema() {
  local schema="${SCHEMA_PREFIX}_$1" separator='?'
  case "$TORVIX_TEST_PG" in *\?*) separator='&' ;; esac
  sql "CREATE SCHEMA $schema"
  schemas="$schemas $schema"
  PG_URI="$TORVIX_TEST_PG${separator}options=-csearch_path%3D$schema"
}
# The server's processes when it runs on this machine: the postmaster (the
# parent of the oldest process it lists, one of its own) and its children.
# New backends take the postmaster's processors.
server_pids() {
  local oldest postmaster
  oldest=$(sql "SELECT min(pid) FROM pg_stat_activity WHERE pid <> pg_backend_pid()")
  postmaster=$(ps -o ppid= -p "$oldest" 2>/dev/null | tr -d ' ')
  [ -n "$postmaster" ] && [ "$(ps -o comm= -p "$postmaster")" = postgres ] || return 1
  echo "$postmaster"
  ps -o pid= --ppid "$postmaster"
}
server_on() {  # CPU_LIST
  local pid
  for pid in $(server_pids); do taskset -p -c "$1" "$pid" >/dev/null; done
}

lengths=""
for n in $(seq 0 128); do lengths="$lengths --flight-bytes $n:130000"; done
# shellcheck disable=SC2086
"$SIM" dat --seed 5 --flights 129 --rows 5200 $lengths -o BIG.DAT
echo "data file: $(stat -c %s BIG.DAT) bytes, 129 flights"

# The server works on the same one processor as the program (when it runs
# here), and gets its processors back after.
server_cpus=""
if pids=$(server_pids); then
  server_cpus=$(taskset -p -c "${pids%%[!0-9]*}" | sed 's/.*: //')
  server_on 0
else
  echo "the server is not on this machine: its processors are its own"
fi
decode_times="" add_times="" again_times="" pg_add_times=""
for round in 1 2 3 4 5; do
  rm -rf decoded log.sqlite && mkdir decoded
  decode_times="$decode_times $(cd decoded && seconds_of "${ONE_CPU[@]}" "$BUILD/torvix-decode" ../BIG.DAT)"
  add_times="$add_times $(seconds_of "${ONE_CPU[@]}" "$LOG" --db log.sqlite add BIG.DAT)"
  again_times="$again_times $(seconds_of "${ONE_CPU[@]}" "$LOG" --db log.sqlite add BIG.DAT)"
  fresh_schema "big$round"
  pg_add_times="$pg_add_times $(seconds_of "${ONE_CPU[@]}" "$LOG" --db "$PG_URI" add BIG.DAT)"
done
[ -z "$server_cpus" ] || server_on "$server_cpus"
decode=$(echo "$decode_times" | tr ' ' '\n' | grep . | median)
add=$(echo "$add_times" | tr ' ' '\n' | grep . | median)
again=$(echo "$again_times" | tr ' ' '\n' | grep . | median)
pg_add=$(echo "$pg_add_times" | tr ' ' '\n' | grep . | median)
echo "torvix-decode ${decode}s, add ${add}s, add again ${again}s, add to PostgreSQL ${pg_add}s (medians of five, one processor)"
verdict "add / decode = $(echo "scale=2; $add / $decode" | bc) <= 3" "$(echo "$add <= 3 * $decode" | bc)"
verdict "add again < decode" "$(echo "$again < $decode" | bc)"
verdict "PostgreSQL add / SQLite add = $(echo "scale=2; $pg_add / $add" | bc) <= 1.5" "$(echo "$pg_add <= 1.5 * $add" | bc)"
"$LOG" --db "$PG_URI" add BIG.DAT | grep -q ': 129 flights, 0 new, 129 already in the logbook$' ||
  { echo "  adding again to PostgreSQL stored something"; status=1; }

# 8 aircraft's files added at once into one logbook against one of them alone.
for n in 1 2 3 4 5 6 7 8; do
  "$SIM" dat --seed "$n" --aircraft "P$n" --flights 129 --rows 2000 -o "P$n.DAT"
done
echo "8 files of 129 flights: $(stat -c %s P1.DAT) bytes (P1.DAT) to $(stat -c %s P8.DAT) bytes (P8.DAT)"
adds_at_once() {  # URI FILE...: the wall time of one add per file, all at once
  local uri=$1 start end pid file
  local -a pids=()
  shift
  start=$(date +%s.%N)
  for file in "$@"; do
    "$LOG" --db "$uri" add "$file" > /dev/null &
    pids+=("$!")
  done
  for pid in "${pids[@]}"; do wait "$pid"; done
  end=$(date +%s.%N)
  echo "$end - $start" | bc
}
one_times="" eight_times=""
for round in 1 2 3; do
  fresh_schema "one$round"
  one_times="$one_times $(adds_at_once "$PG_URI" P1.DAT)"
  fresh_schema "eight$round"
  eight_times="$eight_times $(adds_at_once "$PG_URI" P?.DAT)"
done
one=$(echo "$one_times" | tr ' ' '\n' | grep . | median)
eight=$(echo "$eight_times" | tr ' ' '\n' | grep . | median)
[ "$("$LOG" --db "$PG_URI" list | wc -l)" -eq 1032 ] || { echo "  the 8 adds at once did not store 1032 flights"; status=1; }
echo "PostgreSQL: one add ${one}s, 8 at once ${eight}s (medians of three)"
verdict "8 at once / one = $(echo "scale=2; $eight / $one" | bc) <= 3" "$(echo "$eight <= 3 * $one" | bc)"
"$LOG" --db log.sqlite add BIG.DAT | grep -q ': 129 flights, 0 new, 129 already in the logbook$' ||
  { echo "  adding again stored something"; status=1; }

flight_bytes=$(sqlite3 log.sqlite 'SELECT sum(length(bytes)) FROM flights')
size=$(stat -c %s log.sqlite)
echo "logbook ${size} bytes for ${flight_bytes} bytes of flights"
verdict "logbook <= 1.25 x flights + 1 MB" "$(echo "$size <= 1.25 * $flight_bytes + 1048576" | bc)"

# 9 999 flights of one aircraft, in downloads of 129 that overlap by 29.
rm -f trends.sqlite
fresh_schema trends
for first in $(seq 1 100 9999); do
  count=$((first + 128 > 9999 ? 9999 - first + 1 : 129))
  "$SIM" dat --seed 9 --aircraft N10K --first-flight "$first" --flights "$count" --rows 60 -o "S$first.DAT"
  "$LOG" --db trends.sqlite add "S$first.DAT" > /dev/null
  "$LOG" --db "$PG_URI" add "S$first.DAT" > /dev/null
  rm "S$first.DAT"
done
flights=$("$LOG" --db trends.sqlite list | wc -l)
mkdir pages pg-pages
report=$(seconds_of "$LOG" --db trends.sqlite report -o pages)
page=$(stat -c %s pages/N10K-trends.html)
echo "report of $flights flights: ${report}s, page ${page} bytes"
verdict "report < 2 s" "$(echo "$report < 2" | bc)"
verdict "page < 5 MB" "$([ "$page" -lt 5242880 ] && echo 1 || echo 0)"
pg_report=$(seconds_of "$LOG" --db "$PG_URI" report -o pg-pages)
echo "report of $("$LOG" --db "$PG_URI" list | wc -l) flights from PostgreSQL: ${pg_report}s"
verdict "PostgreSQL report < 2 s" "$(echo "$pg_report < 2" | bc)"
verdict "the same page as from SQLite" "$(cmp -s pages/N10K-trends.html pg-pages/N10K-trends.html && echo 1 || echo 0)"

# 9 999 flights of one aircraft, each with findings (a hot climb, a probe's
# drop-out): the newest flights' stories on the page, up to its room.
rm -f found.sqlite
for first in $(seq 1 100 9999); do
  count=$((first + 128 > 9999 ? 9999 - first + 1 : 129))
  "$SIM" dat --seed 9 --aircraft N10KF --first-flight "$first" --flights "$count" --rows 60 \
    --event hot-climb --event probe -o "F$first.DAT"
  "$LOG" --db found.sqlite add "F$first.DAT" > /dev/null
  rm "F$first.DAT"
done
"$LOG" --db found.sqlite list > found-list.txt
with_findings=$(cut -f8 found-list.txt | grep -c .)
mkdir found-pages
report=$(seconds_of "$LOG" --db found.sqlite report -o found-pages)
page=$(stat -c %s found-pages/N10KF-trends.html)
echo "report of $(wc -l < found-list.txt) flights, $with_findings with findings: ${report}s, page ${page} bytes"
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
