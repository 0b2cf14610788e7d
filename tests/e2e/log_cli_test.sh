#!/usr/bin/env bash
# torvix-log from a shell: overlapping downloads stored once, the stdout
# line of each add, a file that is no data file failing alone (status 1),
# the list, and an export that torvix-decode reads into the same CSV rows
# as the downloads it came from, written beside an earlier export; names
# that are no logbook's, flights asked for that are not stored, the files a
# report writes, and a version-1 logbook upgraded.
set -u
BUILD=$(cd "$1" && pwd)
SOURCE=$(cd "$(dirname "$0")/../.." && pwd)
DIR=$(mktemp -d)
trap 'rm -rf "$DIR"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
cd "$DIR" && mkdir logs out
SIM="$BUILD/tools/sim/torvix-sim"
LOG="$BUILD/torvix-log"
DECODE="$BUILD/torvix-decode"

"$LOG" list 2> missing.txt && fail "list without a logbook must fail"
[ "$(cat missing.txt)" = "torvix-log: torvix-log.sqlite: holds no logbook yet (torvix-log add makes one)" ] ||
  fail "no logbook: $(cat missing.txt)"
[ -e torvix-log.sqlite ] && fail "list made a logbook"
"$LOG" upgrade 2> missing.txt && fail "upgrade without a logbook must fail"
[ -e torvix-log.sqlite ] && fail "upgrade made a logbook"

# An empty name is a usage error before any input is read, from --db and
# TORVIX_LOG_DB alike; SQLite's special names are file names.
"$LOG" --db '' add no-such-file.DAT 2> empty.txt
[ $? -eq 2 ] || fail "--db '' must be a usage error: $(cat empty.txt)"
grep -q 'empty' empty.txt || fail "--db '': $(cat empty.txt)"
TORVIX_LOG_DB= "$LOG" add no-such-file.DAT 2> empty.txt
[ $? -eq 2 ] || fail "an empty TORVIX_LOG_DB must be a usage error: $(cat empty.txt)"

# One seed gives the same flights: R2 holds R1's four and two more.
"$SIM" dat --seed 11 --flights 4 --rows 60 -o logs/R1.DAT >/dev/null
"$SIM" dat --seed 11 --flights 6 --rows 60 -o logs/R2.DAT >/dev/null
"$SIM" dat --seed 11 --flights 4 --rows 60 --bad-record 1:2 -o logs/NOISY.DAT >/dev/null
printf 'no data here\n' > logs/NOTES.TXT

"$LOG" add logs/NOISY.DAT logs/R1.DAT logs/NOTES.TXT logs/R2.DAT > add.txt 2> add-err.txt
[ $? -eq 1 ] || fail "an input that is no data file must fail the add (1)"
expected="logs/NOISY.DAT: 4 flights, 4 new, 0 already in the logbook
logs/R1.DAT: 4 flights, 0 new, 3 already in the logbook, 1 replaced by a cleaner copy
logs/R2.DAT: 6 flights, 2 new, 4 already in the logbook"
[ "$(cat add.txt)" = "$expected" ] || fail "add said: $(cat add.txt)"
grep -q '^torvix-log: logs/NOTES.TXT: ' add-err.txt || fail "the failure must name its file: $(cat add-err.txt)"
[ -e torvix-log.sqlite ] || fail "no logbook in the current folder"

"$LOG" list > list.txt || fail "list failed"
[ "$(wc -l < list.txt)" -eq 6 ] || fail "six flights expected: $(cat list.txt)"
# The same copies stay where they were first stored; the damaged one goes.
[ "$(cut -f7 list.txt | sort | uniq -c | tr -s ' ')" = " 3 NOISY.DAT
 1 R1.DAT
 2 R2.DAT" ] || fail "the clean copies are kept: $(cat list.txt)"
[ "$(sed -n 2p list.txt | cut -f7)" = R1.DAT ] || fail "the damaged flight is replaced: $(cat list.txt)"
aircraft=$(head -1 list.txt | cut -f1)
awk -F'\t' -v a="$aircraft" '$1 != a || $3 !~ /^[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]$/' list.txt | grep -q . && fail "list lines: $(cat list.txt)"
[ "$(sort -t$'\t' -k3,3 -k4,4 list.txt)" = "$(cat list.txt)" ] || fail "list not in date order"
# Flights asked for that are not stored: said on standard error, status 1.
for command in list "export -o out" report; do
  # shellcheck disable=SC2086
  "$LOG" $command --aircraft N999 > none.txt 2> none-err.txt
  [ $? -eq 1 ] || fail "$command of an aircraft not stored must fail (1)"
  [ -s none.txt ] && fail "$command of an aircraft not stored wrote: $(cat none.txt)"
  [ "$(cat none-err.txt)" = "torvix-log: no flights of N999 in the logbook; it holds $aircraft" ] ||
    fail "$command --aircraft N999: $(cat none-err.txt)"
done
"$LOG" export --from 2030-01-01 -o out 2> none-err.txt && fail "an export of no flights must fail"
[ "$(cat none-err.txt)" = "torvix-log: no flights from 2030-01-01 in the logbook; it holds $aircraft" ] ||
  fail "export --from 2030-01-01: $(cat none-err.txt)"
"$LOG" list --no-aircraft 2> none-err.txt && fail "no flight without an aircraft number is stored"
grep -q "no flights without an aircraft number" none-err.txt || fail "list --no-aircraft: $(cat none-err.txt)"
[ ! -e +no-aircraft-trends.html ] || fail "a report of nothing wrote a page"

# SQLite's own names are file names here: each makes a file of its name.
for name in ':memory:' 'file:x.sqlite?mode=memory'; do
  "$LOG" --db "$name" add logs/R1.DAT > /dev/null || fail "add into $name failed"
  [ -f "$name" ] || fail "$name: no file made"
  [ "$("$LOG" --db "$name" list | wc -l)" -eq 4 ] || fail "$name does not hold its flights"
done

# R2's download has other header lines (its "T" line) than R1's and NOISY's:
# a file for each, named from its first flight.
"$LOG" export -o out > export.txt || fail "export failed"
first=$(head -1 list.txt | cut -f3 | sed 's/^..\(..\)-\(..\)-\(..\)$/\1\2\3/')
fifth=$(sed -n 5p list.txt | cut -f3 | sed 's/^..\(..\)-\(..\)-\(..\)$/\1\2\3/')
[ "$(cat export.txt)" = "out/E$first.DAT: 4 flights
out/E$fifth.DAT: 2 flights" ] || fail "export said: $(cat export.txt)"
"$LOG" export --from 2000-01-01 -o out > export2.txt || fail "a second export failed"
[ "$(head -1 export2.txt)" = "out/E${first}A.DAT: 4 flights" ] || fail "a second export takes the next name: $(cat export2.txt)"
cmp -s "out/E$first.DAT" "out/E${first}A.DAT" || fail "two exports of one logbook differ"
"$LOG" export --to "$(head -1 list.txt | cut -f3)" -o out > export3.txt || fail "an export up to a day failed"
[ "$(cat export3.txt)" = "out/E${first}B.DAT: 2 flights" ] || fail "export --to: $(cat export3.txt)"

# Each flight of the export decodes into the rows of the copy kept.
for data in logs/*.DAT "out/E$first.DAT" "out/E$fifth.DAT"; do
  mkdir -p "csv/$(basename "$data")"
  (cd "csv/$(basename "$data")" && "$DECODE" "../../$data" >/dev/null) || fail "$data does not decode"
done
count=0
while IFS=$'\t' read -r _ number _ _ _ _ source _; do
  csv=$(printf 'F%05d.CSV' "$number")
  exported=$(ls csv/E*/"$csv")
  # The heading names the data file and the day; the rows must be the same.
  cmp -s <(tail -n +7 "csv/$source/$csv") <(tail -n +7 "$exported") || fail "$csv's rows differ after the export"
  count=$((count + 1))
done < list.txt
[ "$count" -eq 6 ] || fail "six flights compared, not $count"

# The trends of one aircraft whose C3 runs 2 more each flight: the page and
# the JSON find C3, and no other cylinder.
"$SIM" dat --aircraft N77-X --first-flight 1 --flights 30 --rows 200 --drift C3:+2 -o logs/DRIFT.DAT >/dev/null
"$LOG" --db trends.sqlite add logs/DRIFT.DAT >/dev/null || fail "the drifting series was not added"
# Every option's value also after "=".
[ "$("$LOG" --db=trends.sqlite list --aircraft=N77-X | wc -l)" -eq 30 ] || fail "--db=FILE does not list its flights"
[ "$("$LOG" --db=trends.sqlite export --from=2010-01-01 --to=2010-01-31 --output-dir=out | cut -d: -f2)" = " 11 flights" ] ||
  fail "export with --name=value options"
mkdir trends
"$LOG" --db trends.sqlite report --json -o trends > report.txt || fail "report failed"
[ "$(ls trends)" = "N77-X-trends.html
N77-X-trends.json" ] || fail "report wrote: $(ls trends)"
[ "$(cat report.txt)" = "trends/N77-X-trends.html
trends/N77-X-trends.json" ] || fail "report said: $(cat report.txt)"
grep -q 'Content-Security-Policy' trends/N77-X-trends.html || fail "the page has no Content-Security-Policy"
grep -q '<h1>Aircraft N77-X: trends</h1>' trends/N77-X-trends.html || fail "the page names no aircraft"
findings=$(grep -o '"channel": "[A-Z0-9]*", "kind": "[a-z_]*"' trends/N77-X-trends.json)
[ "$findings" = '"channel": "C3", "kind": "cht_rise"' ] || fail "findings: $findings"
grep -q "C3 CHT [0-9]* °F above its engine&#39;s mean in the last 5 flights against -\?[0-9]* °F [a-z]* before (medians of the last 5 flights and of the 25 before them)" \
  trends/N77-X-trends.html || fail "the page does not say what C3 does"
[ "$(grep -c '"figures": {' trends/N77-X-trends.json)" -eq 30 ] || fail "the JSON has not every flight's figures"

# Flights whose stories hold findings: the list's last field names their
# kinds, each once; the page's table shows them with the story behind a
# details element; the JSON gives each flight's findings under it.
"$SIM" dat --seed 3 --aircraft N5 --flights 2 --event hot-climb --event probe -o logs/EVENTS.DAT >/dev/null
"$LOG" --db events.sqlite add logs/EVENTS.DAT logs/R1.DAT >/dev/null || fail "the flights with events were not added"
[ "$("$LOG" --db events.sqlite list --aircraft N5 | cut -f8 | tr '\n' ' ')" = "high_cht,probe high_cht,probe " ] ||
  fail "the findings' kinds: $("$LOG" --db events.sqlite list --aircraft N5)"
[ -z "$("$LOG" --db events.sqlite list --aircraft "$aircraft" | cut -f8 | tr -d '\n')" ] ||
  fail "flights without findings list kinds: $("$LOG" --db events.sqlite list --aircraft "$aircraft")"
mkdir events
"$LOG" --db events.sqlite report --json --aircraft N5 -o events > /dev/null || fail "the report of the events failed"
[ "$(grep -c '<td class="found"><details><summary>high_cht, probe</summary><p>The engine ran from ' events/N5-trends.html)" -eq 2 ] ||
  fail "the page does not show the findings with their stories"
grep -q '<th>Findings</th>' events/N5-trends.html || fail "the flights table has no column of findings"
grep -q '<script' events/N5-trends.html && fail "the trend page has a script"
[ "$(grep -c '"findings": \[{"kind": "high_cht", "channel": "C[0-9]", "start": "[0-9:]*", "end": "[0-9:]*", "words": "C[0-9] was above 400 ' events/N5-trends.json)" -eq 2 ] ||
  fail "the JSON gives no flight's findings: $(cat events/N5-trends.json)"

# With fewer than 10 flights the page says why it finds nothing.
"$LOG" --db few.sqlite add logs/R1.DAT > /dev/null || fail "R1 was not added"
"$LOG" --db few.sqlite report > few.txt || fail "the report of four flights failed"
grep -q "No findings: the trends need at least 10 flights, and 4 are stored." "$aircraft-trends.html" ||
  fail "the page of four flights does not say why it finds nothing"

# Aircraft numbers whose file names clash, a number of "-", and flights
# without one: a page each, "-" listed and selected as itself, no number
# listed as an empty first field.
"$SIM" dat --seed 3 --aircraft N1-A --flights 1 --rows 30 -o logs/N1A.DAT > /dev/null
header() {  # BODY: a header line with its checksum
  local body=$1 sum=0 i
  for ((i = 0; i < ${#body}; i++)); do sum=$((sum ^ $(LC_ALL=C printf '%d' "'${body:i:1}"))); done
  printf '$%s*%02X\r\n' "$body" "$sum"
}
n=0
for number in N1/A N1_A - "" "N1	TAB"; do
  n=$((n + 1))
  if [ -n "$number" ]; then
    { header "U,$number"; tail -n +2 logs/N1A.DAT; } > "logs/NAME$n.DAT"
  else
    tail -n +2 logs/N1A.DAT > "logs/NAME$n.DAT"
  fi
  "$LOG" --db names.sqlite add "logs/NAME$n.DAT" > /dev/null || fail "NAME$n.DAT was not added"
done
mkdir names
"$LOG" --db names.sqlite report -o names > names.txt || fail "the report of the names failed"
[ "$(wc -l < names.txt)" -eq 5 ] || fail "five pages expected: $(cat names.txt)"
[ "$(ls names | wc -l)" -eq 5 ] || fail "five pages expected: $(ls names)"
[ -f names/+no-aircraft-trends.html ] && [ -f names/--trends.html ] && [ -f names/N1_A-trends.html ] ||
  fail "pages: $(ls names)"
grep -q '<h1>Aircraft (no number): trends</h1>' names/+no-aircraft-trends.html || fail "the page of no number"
grep -q '<h1>Aircraft -: trends</h1>' names/--trends.html || fail "the page of the number -"
"$LOG" --db names.sqlite list > names-list.txt || fail "the list of the names failed"
[ "$(cut -f1 names-list.txt | LC_ALL=C sort | tr '\n' ' ')" = " - N1/A N1\\tTAB N1_A " ] ||
  fail "list of the names: $(cut -f1 names-list.txt)"
awk -F'\t' 'NF != 8' names-list.txt | grep -q . && fail "a list line of other than 8 fields: $(cat names-list.txt)"
[ "$("$LOG" --db names.sqlite list --aircraft - | cut -f1)" = "-" ] || fail "--aircraft - selects the number -"
[ "$("$LOG" --db names.sqlite list --no-aircraft | cut -f1)" = "" ] || fail "--no-aircraft selects those without"
[ "$("$LOG" --db names.sqlite list --no-aircraft | wc -l)" -eq 1 ] || fail "one flight has no aircraft number"

# A version-1 logbook: read commands say how to upgrade it, upgrade does.
cp "$SOURCE/tests/logbook/fixtures/logbook-version1.sqlite" old.sqlite
"$LOG" --db old.sqlite list > /dev/null 2> old.txt && fail "a version-1 logbook must not be listed"
[ "$(cat old.txt)" = "torvix-log: old.sqlite: this logbook is version 1; torvix-log upgrade brings it to version 4" ] ||
  fail "list of a version-1 logbook: $(cat old.txt)"
cmp -s old.sqlite "$SOURCE/tests/logbook/fixtures/logbook-version1.sqlite" || fail "a read changed the logbook"
[ "$("$LOG" --db old.sqlite upgrade)" = "old.sqlite: version 1 upgraded to version 4" ] || fail "upgrade said otherwise"
[ "$("$LOG" --db old.sqlite upgrade)" = "old.sqlite: version 4, the newest: nothing to upgrade" ] ||
  fail "a second upgrade said otherwise"
"$LOG" --db old.sqlite list | cmp -s - "$SOURCE/tests/logbook/fixtures/logbook-version1.list" ||
  fail "the upgraded logbook lists other flights"
echo "PASS"
