#!/usr/bin/env bash
# torvix-decode from a shell: outputs in the current folder named from each
# file's base name, screen lines on stdout, exit status.
set -u
BUILD=$(cd "$1" && pwd)
SOURCE_DIR=$(cd "$(dirname "$0")/../.." && pwd)
DIR=$(mktemp -d)
trap 'rm -rf "$DIR"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
cd "$DIR" && mkdir logs out

"$BUILD/tools/sim/torvix-sim" dat --seed 31 --flights 2 --rows 20 -o logs/R1.DAT >/dev/null
"$BUILD/tools/sim/torvix-sim" pdb --seed 32 --flights 1 --rows 20 -o logs/HAND.PDB >/dev/null

"$BUILD/torvix-decode" --help | grep -q '^usage: torvix-decode FILE' || fail "--help"
"$BUILD/torvix-decode" >/dev/null 2>&1 && fail "no file named should be an error"
"$BUILD/torvix-decode" --frobnicate x 2>/dev/null && fail "unknown option accepted"

cd out
"$BUILD/torvix-decode" ../logs/R1.DAT ../logs/HAND.PDB > screen.txt 2> errors.txt || fail "decode failed: $(cat errors.txt)"
[ -s R1.TXT ] || fail "no R1.TXT in the current folder"
[ -s HAND.DAT ] && [ -s HAND.TXT ] || fail "archive not converted into the current folder"
[ "$(ls F*.CSV | wc -l)" -eq 3 ] || fail "expected three flight files"
[ "$(grep -c '^Flt#' screen.txt)" -eq 3 ] || fail "expected three flight lines on stdout"
grep -q '^QMX830  Ver' screen.txt || fail "model line missing"
grep -q 'Press any key' screen.txt && fail "no key wait headless"
[ ! -s errors.txt ] || fail "unexpected error output: $(cat errors.txt)"

"$BUILD/torvix-decode" ../logs/NOPE.DAT > screen2.txt 2>&1 && fail "a missing file must give exit status 1"
grep -q 'Data file not found: ../logs/NOPE.DAT' screen2.txt || fail "missing file not reported"
# A failure belongs to its file: the run goes on with the next one, each
# failure is named on stderr, and the exit status says that one failed.
# The program's first 64 KiB without its '$' bytes: about one in 256 of a
# program's lines that hold a '$' and a '*' passes the line checksum by
# chance, and even 64 KiB of a build may hold one (whether it does changes
# with every change to the code), which would make it a data file.
mkdir -p ../cont somedir && mkfifo pipe.DAT && head -c 65536 "$BUILD/torvix-decode" | tr -d '$' > PROGRAM.DAT
cd ../cont
timeout 120 "$BUILD/torvix-decode" ../logs/R1.DAT ../out/somedir ../out/pipe.DAT /dev/zero ../out/PROGRAM.DAT \
  ../logs/NOPE.DAT ../logs/HAND.PDB > screen.txt 2> errors.txt
status=$?
[ "$status" -eq 1 ] || fail "a run with failed files exits 1, not $status"
[ -s R1.TXT ] && [ -s HAND.TXT ] || fail "the files around the failures are not all decoded"
[ "$(ls F*.CSV | wc -l)" -eq 3 ] || fail "expected three flight files after the failures"
for name in ../out/somedir ../out/pipe.DAT /dev/zero ../out/PROGRAM.DAT ../logs/NOPE.DAT; do
  grep -q "^torvix-decode: $name: " errors.txt || fail "no failure named for $name: $(cat errors.txt)"
done
grep -q "^torvix-decode: /dev/zero: Cannot read /dev/zero: not a regular file" errors.txt || fail "device not refused"
grep -q "^torvix-decode: ../out/PROGRAM.DAT: Not a data file: ../out/PROGRAM.DAT" errors.txt || fail "a program is no data file"
[ ! -e PROGRAM.TXT ] || fail "no summary for a file that is no data file"
grep -q 'not found\|Not a\|Cannot' screen.txt && fail "failures belong on stderr, not stdout"

# One logical line per line on stdout, whatever the screen wraps.
cd ../out
"$BUILD/torvix-decode" "$SOURCE_DIR/tests/golden/faults/input/R180817.DAT" > faults.txt 2>/dev/null
[ "$(grep -c 'ERROR - Bad Record CRC$' faults.txt)" -eq 1 ] || fail "a wrapped message is not one line: $(cat faults.txt)"

# -o DIR: every output there, none in the current folder; the date from
# SOURCE_DATE_EPOCH (2018-12-19 in UTC).
mkdir -p ../elsewhere ../quiet && cd ../quiet
SOURCE_DATE_EPOCH=1545177600 "$BUILD/torvix-decode" -o ../elsewhere ../logs/R1.DAT ../logs/HAND.PDB >/dev/null 2>&1 \
  || fail "decode with -o failed"
[ -z "$(ls)" ] || fail "-o DIR left files in the current folder: $(ls)"
[ -s ../elsewhere/R1.TXT ] && [ -s ../elsewhere/HAND.DAT ] && [ -s ../elsewhere/HAND.TXT ] || fail "outputs not in DIR"
for csv in ../elsewhere/F*.CSV; do
  head -1 "$csv" | grep -q '12-19-2018' || fail "CSV date not from SOURCE_DATE_EPOCH: $(head -1 "$csv")"
done
"$BUILD/torvix-decode" --output-dir ../missing ../logs/R1.DAT 2>/dev/null; [ $? -eq 2 ] || fail "a missing DIR is a usage error"
SOURCE_DATE_EPOCH=soon "$BUILD/torvix-decode" ../logs/R1.DAT 2>/dev/null; [ $? -eq 2 ] || fail "a malformed SOURCE_DATE_EPOCH is a usage error"
"$BUILD/torvix-decode" --frobnicate x 2>/dev/null; [ $? -eq 2 ] || fail "an unknown option exits 2"
"$BUILD/torvix-decode" --help | grep -q 'Exit status: 0 when no file failed, 1 when any did, 2 for a usage error' \
  || fail "--help does not state the exit rule"

# The summary never replaces its own data file.
mkdir -p ../self && cd ../self && cp ../logs/R1.DAT R1.TXT
"$BUILD/torvix-decode" R1.TXT > /dev/null 2> errors.txt
status=$?
[ "$status" -eq 1 ] || fail "a file whose summary is not written fails (status $status)"
cmp -s R1.TXT ../logs/R1.DAT || fail "the data file was replaced by its summary"
grep -q 'No summary written: R1.TXT is the data file itself' errors.txt || fail "the user is not told: $(cat errors.txt)"

# Several inputs: each one's lines after a line naming it as given, a blank
# line before each such line but the first (head's layout), also for an
# input that fails; one input gets no such line (above, and the golden cases).
mkdir -p ../many && cd ../many
"$BUILD/torvix-decode" ../logs/R1.DAT ../logs/NOPE.DAT ../logs/HAND.PDB > screen.txt 2> errors.txt
[ "$(grep -c '^==> ' screen.txt)" -eq 3 ] || fail "not one heading per input: $(cat screen.txt)"
[ "$(head -1 screen.txt)" = "==> ../logs/R1.DAT <==" ] || fail "the first line is not the first input's heading"
for name in ../logs/NOPE.DAT ../logs/HAND.PDB; do
  grep -B1 -x "==> $name <==" screen.txt | head -1 | grep -qx '' || fail "no blank line before $name's heading"
done
[ "$(grep -c '^$' screen.txt)" -eq 2 ] || fail "blank lines other than before the headings: $(cat screen.txt)"
# Each input's lines sit in its own block: R1's two flights, HAND's one.
awk '/^==> /{name=$2} /^Flt#/{count[name]++} END{exit !(count["../logs/R1.DAT"]==2 && count["../logs/HAND.PDB"]==1)}' \
  screen.txt || fail "the flights' lines are not in their inputs' blocks: $(cat screen.txt)"

# A file that cannot be read is reported with the reason in words.
cd ../self
cp ../logs/R1.DAT LOCKED.DAT && chmod 000 LOCKED.DAT
if [ "$(id -u)" -ne 0 ]; then  # the superuser reads it all the same
  "$BUILD/torvix-decode" LOCKED.DAT > /dev/null 2> errors.txt && fail "an unreadable file must fail"
  grep -q '^torvix-decode: LOCKED.DAT: Cannot read LOCKED.DAT: permission denied$' errors.txt ||
    fail "no reason for an unreadable file: $(cat errors.txt)"
fi

# Each input is decoded as if it were the only one: a single-engine file
# without its "C" line decodes the same after a twin's file as alone (the
# twin's model does not carry over), as six single-engine columns.
cd "$DIR" && mkdir alone after
"$BUILD/tools/sim/torvix-sim" dat --seed 41 --twin --flights 1 --rows 10 --first-flight 100 -o logs/A.DAT >/dev/null
"$BUILD/tools/sim/torvix-sim" dat --seed 42 --flights 1 --rows 10 --cylinders 6 --first-flight 7 -o logs/WITHC.DAT >/dev/null
perl -0777 -pe 's/^\$C,[^\n]*\n//m' logs/WITHC.DAT > logs/B.DAT
cmp -s logs/B.DAT logs/WITHC.DAT && fail "the C line was not taken out"
(cd alone && SOURCE_DATE_EPOCH=1545264000 "$BUILD/torvix-decode" ../logs/B.DAT > screen.txt) || fail "B alone"
(cd after && SOURCE_DATE_EPOCH=1545264000 "$BUILD/torvix-decode" ../logs/A.DAT ../logs/B.DAT > screen.txt) ||
  fail "A then B"
grep -q '^"QMX-  V' alone/F00007.CSV && grep -q '"E1","E2"' alone/F00007.CSV ||
  fail "B alone is not single-engine: $(head -7 alone/F00007.CSV)"
cmp alone/F00007.CSV after/F00007.CSV || fail "B's flight file differs after a twin's file"
cmp alone/B.TXT after/B.TXT || fail "B's summary differs after a twin's file"
[ -s after/F00100.CSV ] && grep -q '"LE1"' after/F00100.CSV || fail "A is no twin"

# Lines that cannot reach standard output are not lost in silence.
cd "$DIR/self"
"$BUILD/torvix-decode" ../logs/R1.DAT > /dev/full 2>/dev/null && fail "a full standard output must give exit status 1"
echo "PASS"
