#!/usr/bin/env bash
# The Windows build writes every byte the Linux build writes: a large
# simulated data file (129 flights of the widest channel set) and a Palm
# archive of a twin-engine file in degrees C, each decoded (CSV, TXT) and
# reported (HTML, JSON) by both builds, every output file compared with cmp.
# The decoders' lines are compared too, with Windows' CR LF line ends (its
# console's text mode) taken as LF.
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
"$LINUX_BUILD/tools/sim/torvix-sim" pdb --seed 4 --flights 12 --twin --engine-celsius --oat-celsius -o TWIN.PDB

status=0
fail() {
  echo "FAIL: $1"
  status=1
}
for system in linux windows; do
  mkdir "$system"
  cp BIG.DAT TWIN.PDB "$system/"
done
(cd linux && "$LINUX_BUILD/torvix-decode" BIG.DAT TWIN.PDB > decode.out &&
  "$LINUX_BUILD/torvix-report" --json BIG.DAT TWIN.PDB > report.out)
(cd windows && "$WINE" "$WIN_BUILD/torvix-decode.exe" BIG.DAT TWIN.PDB > decode.crlf &&
  "$WINE" "$WIN_BUILD/torvix-report.exe" --json BIG.DAT TWIN.PDB > report.crlf) || fail "a Windows program failed"
for out in decode report; do tr -d '\r' < "windows/$out.crlf" > "windows/$out.out" && rm "windows/$out.crlf"; done

(cd linux && ls) > linux.files
(cd windows && ls) > windows.files
cmp -s linux.files windows.files || fail "the builds wrote other files: $(diff linux.files windows.files | tr '\n' ' ')"
compared=0
while read -r name; do
  [ -f "windows/$name" ] || continue
  cmp "linux/$name" "windows/$name" || fail "$name differs"
  compared=$((compared + 1))
done < linux.files
for kind in CSV TXT html json; do
  ls linux | grep -q "\.$kind\$" || fail "no .$kind file was compared"
done
[ $status -eq 0 ] && echo "$compared files, every byte the same in both builds"
exit $status
