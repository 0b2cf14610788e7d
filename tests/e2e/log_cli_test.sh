#!/usr/bin/env bash
# torvix-log from a shell: overlapping downloads stored once, the stdout
# line of each add, a file that is no data file failing alone (status 1),
# the list, and an export that torvix-decode reads into the same CSV rows
# as the downloads it came from, written beside an earlier export.
set -u
BUILD=$(cd "$1" && pwd)
DIR=$(mktemp -d)
trap 'rm -rf "$DIR"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
cd "$DIR" && mkdir logs out
SIM="$BUILD/tools/sim/torvix-sim"
LOG="$BUILD/torvix-log"
DECODE="$BUILD/torvix-decode"

"$LOG" list 2> missing.txt && fail "list without a logbook must fail"
grep -q '^torvix-log: torvix-log.sqlite: cannot be opened' missing.txt || fail "no logbook: $(cat missing.txt)"
[ -e torvix-log.sqlite ] && fail "list made a logbook"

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
"$LOG" list --aircraft N999 | grep -q . && fail "another aircraft's list must be empty"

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
while IFS=$'\t' read -r _ number _ _ _ _ source; do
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
"$LOG" --db trends.sqlite report --json -o trends || fail "report failed"
[ "$(ls trends)" = "N77-X-trends.html
N77-X-trends.json" ] || fail "report wrote: $(ls trends)"
grep -q 'Content-Security-Policy' trends/N77-X-trends.html || fail "the page has no Content-Security-Policy"
grep -q '<h1>Aircraft N77-X: trends</h1>' trends/N77-X-trends.html || fail "the page names no aircraft"
findings=$(grep -o '"channel": "[A-Z0-9]*", "kind": "[a-z_]*"' trends/N77-X-trends.json)
[ "$findings" = '"channel": "C3", "kind": "cht_rise"' ] || fail "findings: $findings"
grep -q 'C3 runs [0-9]* °F hotter against the other cylinders than before (last 5 flights against the 25 before them)' \
  trends/N77-X-trends.html || fail "the page does not say what C3 does"
[ "$(grep -c '"figures": {' trends/N77-X-trends.json)" -eq 30 ] || fail "the JSON has not every flight's figures"
echo "PASS"
