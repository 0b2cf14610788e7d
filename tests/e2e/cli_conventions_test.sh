#!/usr/bin/env bash
# The conventions every program keeps on its command line: --version is one
# line of the name and the project's version, --help goes to stdout, and a
# usage error is the problem and "Try 'PROGRAM --help'." on stderr with
# status 2, before any input is read or any output written.
set -u
BUILD=$(cd "$1" && pwd)
SOURCE_DIR=$(cd "$(dirname "$0")/../.." && pwd)
DIR=$(mktemp -d)
trap 'rm -rf "$DIR"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
cd "$DIR" && mkdir logs work

VERSION=$(sed -n 's/^project(Torvix VERSION \([0-9.]*\) .*/\1/p' "$SOURCE_DIR/CMakeLists.txt")
[ -n "$VERSION" ] || fail "no project version in CMakeLists.txt"
declare -A PATH_OF=([torvix]="$BUILD/torvix" [torvix-decode]="$BUILD/torvix-decode"
                    [torvix-report]="$BUILD/torvix-report" [torvix-log]="$BUILD/torvix-log"
                    [torvix-sim]="$BUILD/tools/sim/torvix-sim")
"${PATH_OF[torvix-sim]}" dat --seed 7 --flights 1 --rows 10 -o logs/R1.DAT >/dev/null || fail "no data file made"

# run PROGRAM ARGS...: status, stdout and stderr of one run in the empty
# work folder, with no terminal and no TERM (neither needed here).
run() {
  local program=$1
  shift
  (cd work && env -u TERM "${PATH_OF[$program]}" "$@" </dev/null >../out.txt 2>../err.txt)
  status=$?
}

for program in torvix torvix-decode torvix-report torvix-log torvix-sim; do
  run "$program" --version
  [ "$status" -eq 0 ] || fail "$program --version: status $status"
  [ "$(cat out.txt)" = "$program $VERSION" ] || fail "$program --version said: $(cat out.txt)"
  [ ! -s err.txt ] || fail "$program --version wrote on stderr: $(cat err.txt)"
  for help in --help -h; do
    run "$program" "$help"
    [ "$status" -eq 0 ] || fail "$program $help: status $status"
    grep -qi "usage" out.txt && grep -q -- "--version" out.txt || fail "$program $help: no usage on stdout: $(cat out.txt)"
    [ ! -s err.txt ] || fail "$program $help wrote on stderr: $(cat err.txt)"
  done
done

# PROGRAM | arguments | what the first line of stderr says
usage_errors=(
  "torvix|an-argument|takes no arguments"
  "torvix|--version --help|takes no arguments"
  "torvix|--frobnicate|takes no arguments"
  "torvix-decode||no file named"
  "torvix-decode|--frobnicate ../logs/R1.DAT|unknown option --frobnicate"
  "torvix-decode|-o|--output-dir needs a value"
  "torvix-decode|--output-dir|--output-dir needs a value"
  "torvix-decode|--version=1 ../logs/R1.DAT|--version takes no value"
  "torvix-decode|-o nodir ../logs/R1.DAT|no folder nodir to write in"
  "torvix-decode|--output-dir=../logs/R1.DAT ../logs/R1.DAT|../logs/R1.DAT is not a folder"
  "torvix-report||no data file given"
  "torvix-report|--frobnicate ../logs/R1.DAT|unknown option --frobnicate"
  "torvix-report|--limits|--limits needs a value"
  "torvix-report|-o|--output-dir needs a value"
  "torvix-report|--json=yes ../logs/R1.DAT|--json takes no value"
  "torvix-report|-o nodir ../logs/R1.DAT|no folder nodir to write in"
  "torvix-report|--output-dir nodir ../logs/R1.DAT|no folder nodir to write in"
  "torvix-log||no command given"
  "torvix-log|remove ../logs/R1.DAT|unknown command remove"
  "torvix-log|add|no data file given"
  "torvix-log|--db|--db needs a value"
  "torvix-log|list --frobnicate|unknown option --frobnicate"
  "torvix-log|export -o|--output-dir needs a value"
  "torvix-log|export --from 2024-02-31 -o .|--from: 2024-02-31 is not a date (YYYY-MM-DD)"
  "torvix-log|export --to=2023-02-29 -o .|--to: 2023-02-29 is not a date (YYYY-MM-DD)"
  "torvix-log|list --json|list takes no --json"
  "torvix-log|--aircraft N1 list|--aircraft comes after the command"
  "torvix-sim||no command given (dat, pdb, demo or send)"
  "torvix-sim|build|unknown command"
  "torvix-sim|dat --frobnicate -o R2.DAT|unknown option --frobnicate"
  "torvix-sim|dat -o|-o needs a value"
  "torvix-sim|send --pty --baud|--baud needs a value"
  "torvix-sim|dat --prefix-size 4 -o R2.DAT|dat takes no --prefix-size"
  "torvix-sim|dat -o nodir/R2.DAT|no folder nodir to write in"
  "torvix-sim|pdb -o nodir/R2.PDB|no folder nodir to write in"
  "torvix-sim|send --pty|send needs a data file"
)
for case in "${usage_errors[@]}"; do
  IFS='|' read -r program args problem <<<"$case"
  # shellcheck disable=SC2086  # the arguments are split on purpose
  run "$program" $args
  [ "$status" -eq 2 ] || fail "$program $args: status $status, not 2"
  [ ! -s out.txt ] || fail "$program $args wrote on stdout: $(cat out.txt)"
  [ "$(wc -l <err.txt)" -eq 2 ] || fail "$program $args: not two lines on stderr: $(cat err.txt)"
  first=$(head -1 err.txt)
  [[ $first == "$program: "*"$problem"* ]] || fail "$program $args said: $first"
  [ "$(tail -1 err.txt)" = "Try '$program --help'." ] || fail "$program $args: no way to the help: $(cat err.txt)"
  [ -z "$(ls -A work)" ] || fail "$program $args wrote files before its usage error: $(ls -A work)"
done

# --help and --version after a command of the simulator, and the firmware
# text under its new name.
run torvix-sim dat --help
[ "$status" -eq 0 ] && grep -q -- '--firmware V' out.txt || fail "torvix-sim dat --help: $status $(cat out.txt)"
run torvix-sim send --version
[ "$status" -eq 0 ] && [ "$(cat out.txt)" = "torvix-sim $VERSION" ] || fail "torvix-sim send --version: $(cat out.txt)"
run torvix-sim dat --firmware 320 --flights 1 --rows 5 -o R3.DAT
[ "$status" -eq 0 ] && grep -aq '^\$C,830,.*,320\*' work/R3.DAT || fail "--firmware 320 not in the data file: $(cat err.txt)"
echo "PASS"
