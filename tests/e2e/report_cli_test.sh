#!/usr/bin/env bash
# torvix-report from a shell: one page (and JSON) per input named from its
# base name, nothing else written, an archive converted in memory, failures
# on stderr with the file's name, exit status 0 / 1 / 2, limits overridden.
set -u
BUILD=$(cd "$1" && pwd)
DIR=$(mktemp -d)
trap 'rm -rf "$DIR"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
cd "$DIR" && mkdir logs out
SIM="$BUILD/tools/sim/torvix-sim"
REPORT="$BUILD/torvix-report"

"$SIM" dat --seed 41 --flights 2 --rows 40 -o logs/R1.DAT >/dev/null
"$SIM" pdb --seed 42 --flights 1 --rows 40 -o logs/HAND.PDB >/dev/null
# Flight 0 reads 468 on C3 for 20 rows from row 150 (Chi is 450 in the file).
"$SIM" dat --seed 43 --flights 1 --rows 200 --push 0:C3:468:150:20 -o logs/HOT.DAT >/dev/null
printf 'Chi = 470\n' > logs/high.lim
printf 'Chi = 400\nThi: 1500\n' > logs/bad.lim
printf '# volts in tenths, as once written\nVlo = 120\n' > logs/tenths.lim
printf 'Vlo = 12.5 V\n' > logs/volts.lim

"$REPORT" --help | grep -q '^usage: torvix-report' || fail "--help"
for args in "" "--frobnicate logs/R1.DAT" "-o" "--limits logs/bad.lim logs/R1.DAT"; do
  # shellcheck disable=SC2086
  "$REPORT" $args >/dev/null 2> usage.txt
  [ $? -eq 2 ] || fail "'$args' should be a usage error (2)"
done
grep -q 'logs/bad.lim:2:' usage.txt || fail "a bad limits line must name the file and the line: $(cat usage.txt)"
"$REPORT" --limits logs/tenths.lim logs/R1.DAT >/dev/null 2> usage.txt
[ $? -eq 2 ] || fail "a limit in tenths of a volt must be a usage error (2)"
grep -q 'logs/tenths.lim:2: .*volts are expected (12.0)' usage.txt || fail "tenths of a volt: $(cat usage.txt)"

# A limits file or an input that is no regular file: the reason in words.
mkfifo logs/pipe.lim
for limits in /dev/zero logs/pipe.lim; do
  timeout 60 "$REPORT" --limits "$limits" logs/R1.DAT >/dev/null 2> usage.txt
  [ $? -eq 2 ] || fail "--limits $limits should be a usage error (2)"
  grep -q "^torvix-report: $limits cannot be opened: not a regular file$" usage.txt || fail "--limits $limits: $(cat usage.txt)"
done
rm logs/pipe.lim
timeout 60 "$REPORT" -o out /dev/zero 2> errors.txt && fail "/dev/zero is no data file"
grep -q '^torvix-report: /dev/zero: cannot be opened: not a regular file$' errors.txt || fail "/dev/zero: $(cat errors.txt)"

(cd out && "$REPORT" --json ../logs/R1.DAT ../logs/MISSING.DAT ../logs/HAND.PDB > ../written.txt 2> ../errors.txt)
[ $? -eq 1 ] || fail "a missing input must give exit status 1"
# A line per file written, the path as the folder was given.
[ "$(tr '\n' ' ' < written.txt)" = "R1.html R1.json HAND.html HAND.json " ] || fail "written: $(cat written.txt)"
[ "$("$REPORT" -o out/ logs/R1.DAT)" = "out/R1.html" ] || fail "-o out/ wrote another path"
grep -q '^torvix-report: ../logs/MISSING.DAT: ' errors.txt || fail "failure not named on stderr: $(cat errors.txt)"
[ "$(wc -l < errors.txt)" -eq 1 ] || fail "only the missing file fails: $(cat errors.txt)"
[ "$(cd out && ls | sort | tr '\n' ' ')" = "HAND.html HAND.json R1.html R1.json " ] ||
  fail "unexpected outputs: $(ls out)"
[ "$(ls logs | sort | tr '\n' ' ')" = "HAND.PDB HOT.DAT R1.DAT bad.lim high.lim tenths.lim volts.lim " ] ||
  fail "the archive's conversion reached the disk: $(ls logs)"
grep -q '"number":' out/HAND.json || fail "the archive's flight is missing"

# Two inputs of one base name: the first one's report stays, the second fails.
mkdir logs2 out2 && cp logs/HOT.DAT logs2/R1.DAT
"$REPORT" --json -o out2 logs/R1.DAT logs2/R1.DAT 2> errors.txt && fail "a second R1 must fail"
grep -q '^torvix-report: logs2/R1.DAT: ' errors.txt || fail "the second R1 not named: $(cat errors.txt)"
[ "$(grep -c '"number":' out2/R1.json)" -eq 2 ] || fail "the first R1's report was replaced"

"$REPORT" --json -o out logs/HOT.DAT 2> errors.txt || fail "report of HOT.DAT: $(cat errors.txt)"
grep -q '{"channel": "C3", "limit": "Chi", "start": "[0-9:]*", "seconds": 120, "extreme": 468, "at": "[0-9:]*"}' \
  out/HOT.json || fail "the pushed stretch is not one Chi alarm"
grep -q '"Chi": {"value": 450, "source": "file"}' out/HOT.json || fail "file limit"
grep -q '^{"format": 3, ' out/HOT.json || fail "the JSON's format"
grep -q 'CHT 3 above 450 °F for 2 min 0 s, peak 468 °F at ' out/HOT.html || fail "the alarm in words"
"$REPORT" --json -o out --limits logs/volts.lim logs/HOT.DAT || fail "report with limits in volts"
grep -q '"Vlo": {"value": 12.5, "source": "override"}' out/HOT.json || fail "Vlo in volts not used"
"$REPORT" --json -o out --limits logs/high.lim logs/HOT.DAT || fail "report with limits"
grep -q '"Chi": {"value": 470, "source": "override"}' out/HOT.json || fail "override not used"
grep -q '"limit": "Chi"' out/HOT.json && fail "468 does not pass an override of 470"
# Every option's value also after "=".
rm out/HOT.json
"$REPORT" --json --output-dir=out --limits=logs/high.lim logs/HOT.DAT || fail "report with --limits=FILE"
grep -q '"Chi": {"value": 470, "source": "override"}' out/HOT.json || fail "--limits=FILE not used"
[ -z "$(ls -A out | grep "^\.")" ] || fail "temporary file left behind: $(ls -A out)"

# --text: each flight's story and findings on standard output, no file.
mkdir text && cd text
"$REPORT" --text ../logs/HOT.DAT ../logs/R1.DAT > ../story.txt 2> ../errors.txt || fail "--text: $(cat ../errors.txt)"
cd ..
[ -z "$(ls -A text)" ] || fail "--text wrote files: $(ls -A text)"
[ "$(grep -c ' flight [0-9]* ' story.txt)" -eq 3 ] || fail "one block per flight: $(cat story.txt)"
[ "$(grep -c '^$' story.txt)" -eq 2 ] || fail "a blank line between flights: $(cat story.txt)"
head -1 story.txt | grep -q '^\.\./logs/HOT\.DAT flight ' || fail "the block's heading: $(head -1 story.txt)"
grep -q '^finding high_cht C3 ' story.txt || fail "the hot cylinder's finding: $(cat story.txt)"
grep -q 'C3 was above 400 .F for 2 min' story.txt || fail "the story's finding: $(cat story.txt)"
printf 'high_cht = 470\n' > logs/cool.lim
"$REPORT" --text --limits logs/cool.lim logs/HOT.DAT | grep -q 'high_cht' && fail "high_cht = 470 is not passed by 468"
for args in "--text --json logs/R1.DAT" "--text -o out logs/R1.DAT"; do
  # shellcheck disable=SC2086
  "$REPORT" $args >/dev/null 2> usage.txt
  [ $? -eq 2 ] || fail "'$args' should be a usage error (2)"
done
grep -q -- '--text writes no file' usage.txt || fail "--text with -o: $(cat usage.txt)"
echo "PASS"
