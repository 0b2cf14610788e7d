#!/usr/bin/env bash
# Rebuilds the golden cases: the simulated input files, then the outputs the
# decoder gives for them. Run it only on purpose, after a change that is
# meant to change the output, and say why in the commit that carries it.
# Usage: tests/golden/regenerate.sh [BUILD_DIR]
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
BUILD=$(cd "${1:-$HERE/../../build}" && pwd)
SIM="$BUILD/tools/sim/torvix-sim"

make_case() {  # make_case NAME FILE torvix-sim arguments...
  local name=$1 file=$2
  shift 2
  rm -rf "${HERE:?}/$name"
  mkdir -p "$HERE/$name/input" "$HERE/$name/expected"
  "$SIM" "$@" -o "$HERE/$name/input/$file"
}

make_case single R180815.DAT dat --seed 11 --flights 2 --rows 30
make_case twin R180816.DAT dat --seed 12 --twin --flights 2 --rows 25 --oat-celsius
make_case palm FLIGHTS.PDB pdb --seed 13 --flights 1 --rows 20
make_case faults R180817.DAT dat --seed 14 --flights 4 --rows 20 \
  --bad-line-checksum A --lower-case-hex T --stray-bytes C --lf-only \
  --bad-flight-header 1:37 --bad-record 2:3 --cut-flight 3 --zero-length-entry 2

TORVIX_GOLDEN_REGENERATE=1 "$BUILD/tests/test_golden" --gtest_filter='*Golden*'
echo "golden cases rebuilt in $HERE"
