#!/usr/bin/env bash
# The Windows build writes every byte the Linux build writes: a large
# simulated data file (129 flights of the widest channel set) and a Palm
# archive of a twin-engine file in degrees C, named beyond ASCII, each decoded (CSV, TXT) and
# reported (HTML, JSON) by both builds, every output file compared with cmp.
# The programs' lines are compared too, with Windows' CR LF line ends (its
# console's text mode) taken as LF. The simulator's files and demo folder
# from both builds are compared as well.
# Usage: same_output_test.sh WINDOWS_BUILD   (TORVIX_LINUX_BUILD: the Linux
# build, ./build beside the sources when unset; wine64 on PATH)
set -euo pipefail
WIN_BUILD=$(cd "$1" && pwd)
SOURCE=$(cd "$(dirname "$0")/../.." && pwd)
LINUX_BUILD=$(cd "${TORVIX_LINUX_BUILD:-$SOURCE/build}" && pwd)
WINE=$(command -v wine64 || echo /usr/lib/wine/wine64)
for program in torvix-decode torvix-report tools/sim/torvix-sim; do
  [ -x "$LINUX_BUILD/$program" ] || { echo "FAIL: no Linux build of $program in $LINUX_BUILD"; exit 1; }
done
WORK=$(mktemp -d "${TMPDIR:-/tmp}/torvix-same-XXXXXX")
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"
# The CSV heading holds the day of decoding: both builds get the same one.
export SOURCE_DATE_EPOCH=1545177600

lengths=""
for n in $(seq 0 128); do lengths="$lengths --flight-bytes $n:40000"; done
# shellcheck disable=SC2086
"$LINUX_BUILD/tools/sim/torvix-sim" dat --seed 11 --flights 129 --whole-flights --cylinders 9 --t2 $lengths -o BIG.DAT
"$LINUX_BUILD/tools/sim/torvix-sim" pdb --seed 4 --flights 12 --twin --engine-celsius --oat-celsius -o Zwölf.PDB

status=0
fail() {
  echo "FAIL: $1"
  status=1
}
# Each build reads the inputs from the current folder and writes into out/
# (-o: the inputs then go by their full paths).
for system in linux windows; do
  mkdir -p "$system/out"
  cp BIG.DAT Zwölf.PDB "$system/"
done
(cd linux && "$LINUX_BUILD/torvix-decode" -o out BIG.DAT Zwölf.PDB > decode.out &&
  "$LINUX_BUILD/torvix-report" -o out --json BIG.DAT Zwölf.PDB > report.out)
(cd windows && "$WINE" "$WIN_BUILD/torvix-decode.exe" -o out BIG.DAT Zwölf.PDB > decode.crlf &&
  "$WINE" "$WIN_BUILD/torvix-report.exe" -o out --json BIG.DAT Zwölf.PDB > report.crlf) ||
  fail "a Windows program failed"
for out in decode report; do tr -d '\r' < "windows/$out.crlf" > "windows/$out.out" && rm "windows/$out.crlf"; done
for output in decode.out report.out; do cmp "linux/$output" "windows/$output" || fail "the programs' lines differ: $output"; done

(cd linux/out && ls) > linux.files
(cd windows/out && ls) > windows.files
cmp -s linux.files windows.files || fail "the builds wrote other files: $(diff linux.files windows.files | tr '\n' ' ')"
compared=0
while read -r name; do
  [ -f "windows/out/$name" ] || continue
  cmp "linux/out/$name" "windows/out/$name" || fail "$name differs"
  compared=$((compared + 1))
done < linux.files
for kind in CSV TXT html json; do
  grep -q "\.$kind\$" linux.files || fail "no .$kind file was compared"
done

# The simulator too: the same options give the same bytes in both builds.
mkdir -p sim/linux sim/windows
sim_cases=(
  "dat --seed 7 --aircraft N1 --first-flight 9998 --flights 4 --drift OILP:-1 --engine-celsius"
  "pdb --seed 3 --flights 5 --twin --bad-record 1:4"
  "dat --seed 5 --flights 3 --whole-flights --noise 12 --flight-bytes 1:30000 --cut-flight 2"
)
for i in "${!sim_cases[@]}"; do
  # shellcheck disable=SC2086
  "$LINUX_BUILD/tools/sim/torvix-sim" ${sim_cases[$i]} -o "sim/linux/$i.OUT" &&
    "$WINE" "$WIN_BUILD/tools/sim/torvix-sim.exe" ${sim_cases[$i]} -o "sim/windows/$i.OUT" ||
    fail "a simulator failed: ${sim_cases[$i]}"
  cmp "sim/linux/$i.OUT" "sim/windows/$i.OUT" || fail "the simulators' files differ: ${sim_cases[$i]}"
  compared=$((compared + 1))
done
"$LINUX_BUILD/tools/sim/torvix-sim" demo sim/linux/demo > /dev/null &&
  "$WINE" "$WIN_BUILD/tools/sim/torvix-sim.exe" demo sim/windows/demo > /dev/null || fail "a demo folder failed"
for name in $(cd sim/linux/demo && ls); do
  cmp "sim/linux/demo/$name" "sim/windows/demo/$name" || fail "the demo's $name differs"
  compared=$((compared + 1))
done
[ $status -eq 0 ] && echo "$compared files, every byte the same in both builds"
exit $status
