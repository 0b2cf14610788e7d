#!/usr/bin/env bash
# 20 torvix-decode of one data file at once in one folder: each flight of
# each run gets a file of its own (100 in all), every one of them whole, and
# the summary that is left is one run's whole summary.
set -u
BUILD=$(cd "$1" && pwd)
DIR=$(mktemp -d) || { echo "FAIL: no temporary folder"; exit 1; }
trap 'rm -rf "$DIR"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
cd "$DIR" && mkdir ref out
RUNS=20
FLIGHTS=5
export SOURCE_DATE_EPOCH=1545177600  # the same heading date in every run

"$BUILD/tools/sim/torvix-sim" dat --seed 41 --flights $FLIGHTS --rows 400 -o R1.DAT >/dev/null
(cd ref && "$BUILD/torvix-decode" ../R1.DAT >/dev/null) || fail "reference decoding failed"

cd out
pids=()
for ((i = 0; i < RUNS; i++)); do
  "$BUILD/torvix-decode" ../R1.DAT >/dev/null 2>"errors.$i" &
  pids+=($!)
done
for ((i = 0; i < RUNS; i++)); do
  wait "${pids[$i]}" || fail "run $i failed: $(cat "errors.$i")"
done

[ "$(ls F*.CSV | wc -l)" -eq $((RUNS * FLIGHTS)) ] || fail "expected $((RUNS * FLIGHTS)) flight files, found $(ls F*.CSV | wc -l)"
for ref in ../ref/F*.CSV; do
  stem=$(basename "$ref" .CSV)
  [ "$(ls "$stem"*.CSV | wc -l)" -eq $RUNS ] || fail "flight $stem has not $RUNS files"
  for csv in "$stem"*.CSV; do
    suffix=${csv#"$stem"}
    suffix=${suffix%.CSV}
    # Heading line 4 carries the suffix of the file's name; the rest is the same in every run.
    sed "4s/^\(\"Flight #[0-9]*\)$suffix /\1 /" "$csv" | cmp -s - "$ref" || fail "$csv is not one whole flight"
  done
done
[ "$(wc -l < R1.TXT)" -eq $FLIGHTS ] || fail "the summary is not one run's whole summary"
while read -r _ _ _ name _; do
  [ -s "$name" ] || fail "the summary names $name, which is not there"
done < R1.TXT
[ -z "$(ls -A | grep '\.tmp$')" ] || fail "temporary files left: $(ls -A)"
echo "PASS"
