#!/usr/bin/env bash
# torvix-decode from a shell: outputs in the current folder named from each
# file's base name, screen lines on stdout, exit status.
set -u
BUILD=$(cd "$1" && pwd)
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
echo "PASS"
