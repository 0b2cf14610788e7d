#!/usr/bin/env bash
# The logbook on Windows: torvix-log.exe under Wine writes the bytes the
# Linux build writes (the logbook file itself after the same adds, list,
# export, report), each opens the other's logbook, two adds at once both
# succeed with each flight stored once, --db takes Windows paths and names
# beyond ASCII, the programs expand "*.DAT" themselves, and a postgresql://
# URI is refused in one line without its password.
# Usage: logbook_test.sh WINDOWS_BUILD   (TORVIX_LINUX_BUILD: the Linux
# build, ./build beside the sources when unset; wine64 on PATH)
set -euo pipefail
WIN_BUILD=$(cd "$1" && pwd)
SOURCE=$(cd "$(dirname "$0")/../.." && pwd)
LINUX_BUILD=$(cd "${TORVIX_LINUX_BUILD:-$SOURCE/build}" && pwd)
WINE=$(command -v wine64 || echo /usr/lib/wine/wine64)
for program in torvix-log tools/sim/torvix-sim; do
  [ -x "$LINUX_BUILD/$program" ] || { echo "FAIL: no Linux build of $program in $LINUX_BUILD"; exit 1; }
done
WORK=$(mktemp -d "${TMPDIR:-/tmp}/torvix-winlog-XXXXXX")
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"
status=0
fail() {
  echo "FAIL: $1"
  status=1
}
linuxLog() { "$LINUX_BUILD/torvix-log" "$@"; }
windowsLog() { "$WINE" "$WIN_BUILD/torvix-log.exe" "$@" | tr -d '\r'; }

sim="$LINUX_BUILD/tools/sim/torvix-sim"
"$sim" dat --seed 21 --flights 6 --rows 40 --aircraft N123AB -o A.DAT >/dev/null
"$sim" dat --seed 22 --flights 5 --rows 40 --aircraft N77LB -o B.DAT >/dev/null
"$sim" dat --seed 21 --flights 6 --rows 40 --aircraft N123AB --bad-record 2:3 -o C.DAT >/dev/null

# The same adds, lists, exports and reports on both systems, byte for byte.
for system in linux windows; do
  mkdir -p "$system/export" "$system/report"
  cp A.DAT B.DAT C.DAT "$system/"
done
(cd linux && linuxLog add A.DAT B.DAT C.DAT > add.out && linuxLog list > list.out &&
  linuxLog export -o export > export.out && linuxLog report -o report --json > report.out) ||
  fail "the Linux logbook failed"
(cd windows && windowsLog add A.DAT B.DAT C.DAT > add.out && windowsLog list > list.out &&
  windowsLog export -o export > export.out && windowsLog report -o report --json > report.out) ||
  fail "the Windows logbook failed"
for output in add.out list.out export.out report.out torvix-log.sqlite; do
  cmp "linux/$output" "windows/$output" || fail "$output differs between the builds"
done
for folder in export report; do
  (cd "linux/$folder" && ls) > "$folder.linux"
  (cd "windows/$folder" && ls) > "$folder.windows"
  cmp -s "$folder.linux" "$folder.windows" || fail "the builds wrote other $folder files"
  [ -s "$folder.linux" ] || fail "no $folder file was written"
  while read -r name; do cmp "linux/$folder/$name" "windows/$folder/$name" || fail "$folder/$name differs"; done \
    < "$folder.linux"
done

# Each system reads the other's logbook.
cp linux/torvix-log.sqlite from-linux.sqlite
cp windows/torvix-log.sqlite from-windows.sqlite
[ "$(windowsLog --db from-linux.sqlite list)" = "$(cat linux/list.out)" ] || fail "Windows does not read Linux's logbook"
[ "$(linuxLog --db from-windows.sqlite list)" = "$(cat windows/list.out)" ] || fail "Linux does not read Windows' logbook"

# Two adds at once into one logbook: both succeed, each flight once.
mkdir together && cp A.DAT B.DAT together/
(cd together && { windowsLog add A.DAT > a.out & windowsLog add B.DAT > b.out & wait; }) || true
grep -q 'A.DAT: 6 flights, 6 new' together/a.out && grep -q 'B.DAT: 5 flights, 5 new' together/b.out ||
  fail "adds at once: $(cat together/a.out together/b.out)"
[ "$(cd together && windowsLog list | wc -l)" -eq 11 ] || fail "adds at once stored $(cd together && windowsLog list | wc -l) flights"

# --db takes a Windows path, the extended-length form and a name beyond ASCII.
mkdir paths && cp A.DAT paths/
windowsPath=$("$WINE" winepath -w "$WORK/paths" 2>/dev/null | tr -d '\r')
for db in "$windowsPath\\N123.sqlite" "\\\\?\\$windowsPath\\Long.sqlite" "Zwölf.sqlite"; do
  (cd paths && windowsLog --db "$db" add A.DAT > /dev/null) || fail "--db $db: add failed"
done
[ -s paths/N123.sqlite ] && [ -s paths/Long.sqlite ] && [ -s paths/Zwölf.sqlite ] ||
  fail "the logbooks are not where --db named them: $(ls paths)"

# "*.DAT" handed over as it stands is expanded by the programs themselves.
mkdir wild && cp A.DAT B.DAT wild/
(cd wild && windowsLog add "*.DAT" > add.out) || fail "add *.DAT failed"
[ "$(grep -c ' new' wild/add.out)" -eq 2 ] || fail "add *.DAT: $(cat wild/add.out)"
(cd wild && "$WINE" "$WIN_BUILD/torvix-decode.exe" "*.DAT" > decode.out 2>&1) || fail "torvix-decode *.DAT failed: $(cat wild/decode.out)"
[ -s wild/A.TXT ] && [ -s wild/B.TXT ] || fail "torvix-decode *.DAT decoded $(ls wild)"

# A postgresql:// URI: one line without the password, status 2.
set +e
"$WINE" "$WIN_BUILD/torvix-log.exe" --db 'postgresql://pilot:s3cret@db.example/log' list > pg.out 2> pg.err
pgStatus=$?
"$WINE" "$WIN_BUILD/torvix-log.exe" --db 'postgresql://pilot@db.example/log' list > pg2.out 2> pg2.err
pg2Status=$?
set -e
[ "$pgStatus" -eq 2 ] && [ "$pg2Status" -eq 2 ] || fail "a postgresql:// URI gave status $pgStatus and $pg2Status"
grep -q 's3cret' pg.err && fail "the password was shown: $(cat pg.err)"
grep -q 'SQLite only' pg2.err || fail "no word of SQLite only: $(cat pg2.err)"
exit $status
