#!/usr/bin/env bash
# torvix-log on both stores: the same adds into an SQLite file and into
# PostgreSQL give the same bytes (each add's line, the lists with their
# findings, the exports, the trend pages with their stories and their JSON);
# the PostgreSQL logbook named by
# TORVIX_LOG_DB and over the Unix socket; a URI with a password refused
# without showing it; sslmode=require against a server without TLS failing;
# nine adds at once of overlapping files (among them two downloads each
# also in opposite order) each storing a flight once. Needs a server:
# TORVIX_TEST_PG (tools/with_test_postgres.sh gives one); each run works in
# schemas of its own, dropped at the end.
set -u
BUILD=$(cd "$1" && pwd)
SIM="$BUILD/tools/sim/torvix-sim"
LOG="$BUILD/torvix-log"
fail() { echo "FAIL: $*"; exit 1; }

if [ -z "${TORVIX_TEST_PG:-}" ] || ! psql -X -q "$TORVIX_TEST_PG" -c 'select 1' >/dev/null 2>&1; then
  echo "skipped: TORVIX_TEST_PG reaches no server"
  exit 77
fi
sql() { psql -X -q -A -t -v ON_ERROR_STOP=1 "$TORVIX_TEST_PG" -c "$1"; }

DIR=$(mktemp -d)
SCHEMA="torvix_stores_$$_$RANDOM"
cleanup() {
  wait
  sql "DROP SCHEMA IF EXISTS ${SCHEMA} CASCADE; DROP SCHEMA IF EXISTS ${SCHEMA}_empty CASCADE;
       DROP SCHEMA IF EXISTS ${SCHEMA}_at_once CASCADE" >/dev/null 2>&1
  rm -rf "$DIR"
}
trap cleanup EXIT
cd "$DIR" && mkdir files sqlite pg

# URI [SCHEMA]: the URI with the logbook's tables looked for in SCHEMA.
in_schema() {
  case "$1" in
    *\?*) echo "$1&options=-csearch_path%3D$2" ;;
    *) echo "$1?options=-csearch_path%3D$2" ;;
  esac
}
PG=$(in_schema "$TORVIX_TEST_PG" "$SCHEMA")
# A table of the name an aircraft number below tries to drop.
sql "CREATE SCHEMA $SCHEMA; CREATE TABLE $SCHEMA.x (kept int);
     CREATE SCHEMA ${SCHEMA}_empty; CREATE SCHEMA ${SCHEMA}_at_once" || fail "cannot make the schemas"

# A header line with its checksum: the XOR of the bytes between "$" and "*".
header_line() {
  local body=$1 sum=0 i
  for ((i = 0; i < ${#body}; i++)); do
    sum=$((sum ^ $(LC_ALL=C printf '%d' "'${body:i:1}")))
  done
  printf '$%s*%02X\r\n' "$body" "$sum"
}
# IN OUT: the same flights in reverse order, their "D" lines reversed too.
reverse_flights() {
  local in=$1 out=$2 start i
  local -a lengths offsets
  start=$(LC_ALL=C awk '{ n += length($0) + 1 } /^\$L/ { print n; exit }' "$in")
  mapfile -t lengths < <(LC_ALL=C awk -F'[,*]' '/^\$D/ { print 2 * $3 } /^\$L/ { exit }' "$in")
  for i in "${!lengths[@]}"; do
    offsets[i]=$start
    start=$((start + lengths[i]))
  done
  {
    LC_ALL=C awk '/^\$D/ { d[n++] = $0; next }
                  /^\$L/ { for (i = n - 1; i >= 0; i--) print d[i]; print; exit }
                  { print }' "$in"
    for ((i = ${#lengths[@]} - 1; i >= 0; i--)); do
      tail -c +"$((offsets[i] + 1))" "$in" | head -c "${lengths[i]}"
    done
    tail -c +"$((start + 1))" "$in"
  } >"$out"
}

# Aircraft N100's downloads overlap; NOISY and CUT are damaged copies of
# R1's and R2's flights. QUOTE's aircraft number is SQL: the simulator takes
# letters, digits and "-" only, so its "U" line is written anew.
QUOTED="N1'); DROP TABLE x; --"
make_files() {
  local common=(--seed 11 --aircraft N100 --rows 120)
  "$SIM" dat "${common[@]}" --first-flight 1 --flights 6 -o files/R1.DAT &&
  "$SIM" dat "${common[@]}" --first-flight 4 --flights 6 -o files/R2.DAT &&
  "$SIM" dat "${common[@]}" --first-flight 2 --flights 6 -o files/R3.DAT &&
  "$SIM" dat "${common[@]}" --first-flight 1 --flights 6 --bad-record 2:3 -o files/NOISY.DAT &&
  "$SIM" dat "${common[@]}" --first-flight 4 --flights 6 --cut-flight 4 -o files/CUT.DAT &&
  "$SIM" dat --seed 12 --aircraft N1-DROP-TABLE-x --first-flight 1 --flights 3 --rows 120 -o files/Q.DAT &&
  "$SIM" dat --seed 13 --aircraft N200 --flights 2 --event hot-climb --event probe --event dead-plug -o files/EVENTS.DAT
}
make_files >/dev/null || fail "the simulator made no files"
{ header_line "U,$QUOTED"; tail -n +2 files/Q.DAT; } >files/QUOTE.DAT
reverse_flights files/R1.DAT files/R1REV.DAT
reverse_flights files/R2.DAT files/R2REV.DAT

# STORE DB: the same commands on one logbook, each output in STORE/.
ADDS="NOISY R1 CUT R2 R3 R1REV QUOTE R1 EVENTS"
run_commands() {
  local store=$1 db=$2 name n=0 aircraft
  for name in $ADDS; do
    n=$((n + 1))
    "$LOG" --db "$db" add "files/$name.DAT" >"$store/add$n.txt" 2>&1 || fail "$store: add $name.DAT: $(cat "$store/add$n.txt")"
  done
  "$LOG" --db "$db" list >"$store/list.txt" 2>&1 || fail "$store: list: $(cat "$store/list.txt")"
  for aircraft in N100 "$QUOTED"; do
    "$LOG" --db "$db" list --aircraft "$aircraft" >>"$store/list-aircraft.txt" 2>&1 || fail "$store: list --aircraft $aircraft"
  done
  "$LOG" --db "$db" list --aircraft N999 >"$store/list-none.txt" 2>&1 && fail "$store: list --aircraft N999 must fail"
  mkdir "$store/out" "$store/pages"
  (cd "$store" && "$LOG" --db "$db" export -o out >export.txt 2>&1 &&
    "$LOG" --db "$db" export --aircraft N100 --from 2010-01-04 --to 2010-01-13 -o out >>export.txt 2>&1 &&
    "$LOG" --db "$db" report --json -o pages >report.txt 2>&1) || fail "$store: export or report: $(cat "$store"/*.txt)"
}
run_commands sqlite "$DIR/logbook.sqlite"
run_commands pg "$PG"

# Every output of both stores, byte for byte.
(cd sqlite && find . -type f | sort) >sqlite-files.txt
(cd pg && find . -type f | sort) >pg-files.txt
cmp -s sqlite-files.txt pg-files.txt || fail "the stores wrote other files: $(diff sqlite-files.txt pg-files.txt)"
while read -r file; do
  cmp "sqlite/$file" "pg/$file" || fail "$file differs between the stores"
done <sqlite-files.txt
[ "$(wc -l <sqlite/list.txt)" -eq 14 ] || fail "fourteen flights expected: $(cat sqlite/list.txt)"
[ "$(grep -c $'\thigh_cht,probe$' sqlite/list.txt)" -eq 2 ] || fail "the findings' kinds are not listed: $(cat sqlite/list.txt)"
grep -q '<details><summary>high_cht, probe</summary>' sqlite/pages/N200-trends.html || fail "the page shows no story"
grep -qF "$QUOTED" sqlite/list-aircraft.txt || fail "the quoted aircraft number is not listed: $(cat sqlite/list-aircraft.txt)"
[ "$(cat pg/add6.txt)" = "files/R1REV.DAT: 6 flights, 0 new, 6 already in the logbook" ] ||
  fail "R1's flights in reverse are not R1's: $(cat pg/add6.txt)"
{ grep -q 'replaced by a cleaner copy$' pg/add2.txt && grep -q 'replaced by a cleaner copy$' pg/add4.txt; } ||
  fail "R1 and R2 replace the damaged copies: $(cat pg/add*.txt)"
[ "$(sql "SELECT count(*) FROM $SCHEMA.x")" = 0 ] || fail "the table x is gone"

# The URI from TORVIX_LOG_DB without --db, and over the Unix socket.
mkdir elsewhere
(cd elsewhere && TORVIX_LOG_DB="$PG" "$LOG" list >../env-list.txt 2>&1) || fail "TORVIX_LOG_DB: $(cat env-list.txt)"
cmp -s env-list.txt pg/list.txt || fail "TORVIX_LOG_DB gave another list: $(cat env-list.txt)"
[ -z "$(ls elsewhere)" ] || fail "TORVIX_LOG_DB set, a logbook file was made: $(ls elsewhere)"
if [ -n "${TORVIX_TEST_PG_SOCKET:-}" ]; then
  "$LOG" --db "$(in_schema "$TORVIX_TEST_PG_SOCKET" "$SCHEMA")" list >socket-list.txt 2>&1 || fail "socket: $(cat socket-list.txt)"
  cmp -s socket-list.txt pg/list.txt || fail "the socket gave another list: $(cat socket-list.txt)"
fi

# Without the logbook's tables nothing but add works, and nothing is made.
EMPTY=$(in_schema "$TORVIX_TEST_PG" "${SCHEMA}_empty")
mkdir empty-out
for command in list "export -o empty-out" "report -o empty-out"; do
  # shellcheck disable=SC2086
  "$LOG" --db "$EMPTY" $command >empty.txt 2>&1
  [ $? -eq 1 ] || fail "$command without the tables must fail (1): $(cat empty.txt)"
done
[ "$(sql "SELECT count(*) FROM pg_tables WHERE schemaname = '${SCHEMA}_empty'")" = 0 ] || fail "a command but add made tables"

# A password in the URI is refused before anything is read, and never shown.
SECRET="pw-$$-$RANDOM"
expect_refused() {  # WHAT COMMAND...
  local what=$1 status
  shift
  "$@" >refused.txt 2>&1
  status=$?
  grep -qF "$SECRET" refused.txt && fail "$what: the password is shown: $(cat refused.txt)"
  [ "$status" -eq 2 ] || fail "$what: a password in the URI must be a usage error (2), got $status: $(cat refused.txt)"
  grep -q "^Try 'torvix-log --help'.$" refused.txt || fail "$what: no usage error: $(cat refused.txt)"
}
case "$TORVIX_TEST_PG" in
  *@*) with_password=${TORVIX_TEST_PG/@/:$SECRET@} ;;
  *) with_password="postgresql://torvix_test:$SECRET@127.0.0.1/torvix_test" ;;
esac
# What may be a password, as libpq would read it or not: a "?" or a "/" in
# it, a PASSWORD key in capitals.
case "$TORVIX_TEST_PG" in
  *@*) with_query_mark=${TORVIX_TEST_PG/@/:S?$SECRET@}; with_slash=${TORVIX_TEST_PG/@/:ab/$SECRET@} ;;
  *) with_query_mark="postgresql://u:S?$SECRET@127.0.0.1/x"; with_slash="postgresql://u:ab/$SECRET@127.0.0.1/x" ;;
esac
for uri in "$with_password" "$PG&password=$SECRET" "$PG&PASSWORD=$SECRET" "$with_query_mark" "$with_slash" \
  "host=127.0.0.1 user=torvix_test password=$SECRET"; do
  shown=${uri//$SECRET/SECRET}
  expect_refused "list on $shown" "$LOG" --db "$uri" list
  expect_refused "add on $shown" "$LOG" --db "$uri" add files/R1.DAT
  expect_refused "TORVIX_LOG_DB=$shown" env TORVIX_LOG_DB="$uri" "$LOG" list
done
cmp -s <("$LOG" --db "$PG" list) pg/list.txt || fail "a refused add changed the logbook"

# Reads write nothing: a version no torvix-log wrote is refused with its
# number and left as it was, on a read as on an add.
stored_version=$(sql "SELECT version FROM $SCHEMA.logbook_version")
for version in -5 99; do
  sql "UPDATE $SCHEMA.logbook_version SET version = $version"
  for command in list "add files/R1.DAT"; do
    # shellcheck disable=SC2086
    "$LOG" --db "$PG" $command >version.txt 2>&1 && fail "version $version: $command must fail"
    grep -qF -- "$version" version.txt || fail "version $version: the message names no version: $(cat version.txt)"
    [ "$(sql "SELECT version FROM $SCHEMA.logbook_version")" = "$version" ] || fail "version $version was rewritten"
  done
done
sql "UPDATE $SCHEMA.logbook_version SET version = $stored_version"

# A role that may not use the logbook's schema is told so in the server's
# words, not that there is no logbook (the owner takes its own right away).
sql "REVOKE USAGE ON SCHEMA $SCHEMA FROM CURRENT_USER"
"$LOG" --db "$PG" list >denied.txt 2>&1
status=$?
sql "GRANT USAGE ON SCHEMA $SCHEMA TO CURRENT_USER"
[ "$status" -eq 1 ] || fail "a role without USAGE must fail (1): $(cat denied.txt)"
grep -q 'permission denied for schema' denied.txt || fail "no right: $(cat denied.txt)"

# sslmode goes to the server as psql's does: a server without TLS (as
# tools/with_test_postgres.sh's) refuses it, and the list fails with a message.
"$LOG" --db "$PG&sslmode=require" list >ssl.txt 2>&1
status=$?
if psql -X -q "$PG&sslmode=require" -c 'select 1' >/dev/null 2>&1; then
  [ "$status" -eq 0 ] || fail "sslmode=require on a server with TLS: $(cat ssl.txt)"
else
  [ "$status" -eq 1 ] || fail "sslmode=require without TLS must fail (1): $(cat ssl.txt)"
  grep -q '^torvix-log: ' ssl.txt || fail "sslmode=require: no message: $(cat ssl.txt)"
fi

# Nine adds at once on a schema without tables: each exits 0, and the
# flights are those the adds one after another keep (the cleaner copies).
AT_ONCE=$(in_schema "$TORVIX_TEST_PG" "${SCHEMA}_at_once")
pids=()
for name in R1 R1REV R2 R2REV R3 NOISY CUT QUOTE EVENTS; do
  "$LOG" --db "$AT_ONCE" add "files/$name.DAT" >"at-once-$name.txt" 2>&1 &
  pids+=($!)
done
for pid in "${pids[@]}"; do
  wait "$pid" || fail "an add at once failed: $(cat at-once-*.txt)"
done
"$LOG" --db "$AT_ONCE" list >at-once-list.txt 2>&1 || fail "list after the adds at once: $(cat at-once-list.txt)"
# The file each copy comes from follows who came first; the rest may not.
cmp -s <(cut -f1-6 at-once-list.txt) <(cut -f1-6 sqlite/list.txt) ||
  fail "the adds at once kept other flights: $(diff <(cut -f1-6 at-once-list.txt) <(cut -f1-6 sqlite/list.txt))"
echo "PASS"
