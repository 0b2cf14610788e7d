#!/usr/bin/env bash
# Every program's options are listed alike in its --help and its manual
# page: the option list of --help (made from the program's option table)
# names the same options as the entries of the page's sections named
# "... OPTIONS", no more, no fewer.
set -u
BUILD=$(cd "$1" && pwd)
SOURCE_DIR=$(cd "$(dirname "$0")/../.." && pwd)
fail() { echo "FAIL: $*"; exit 1; }
declare -A PATH_OF=([torvix]="$BUILD/torvix" [torvix-decode]="$BUILD/torvix-decode"
                    [torvix-report]="$BUILD/torvix-report" [torvix-log]="$BUILD/torvix-log"
                    [torvix-sim]="$BUILD/tools/sim/torvix-sim")

# The names on the option lines of --help ("  -o, --output-dir DIR  ...",
# "      --json  ..."), one a line, sorted.
help_options() {
  "$1" --help | grep -E '^  (-[A-Za-z0-9]|    --[a-z0-9])' |
    awk '{for (i = 1; i <= NF; i++) {t = $i; sub(/,$/, "", t); if (t !~ /^-/) break; print t}}' | sort -u
}

# The names in the tag lines (the line after .TP) of the page's option
# sections, one a line, sorted.
man_options() {
  awk '/^\.SH/ {listing = ($0 ~ /OPTIONS/); next}
       listing && tag {print; tag = 0; next}
       listing && /^\.TP/ {tag = 1}' "$1" |
    sed -e 's/\\-/-/g' -e 's/\\f[BIRP]//g' |
    grep -oE '(^|[ "])--?[A-Za-z0-9][A-Za-z0-9-]*' | sed -E 's/^[ "]//' | sort -u
}

for program in torvix torvix-decode torvix-report torvix-log torvix-sim; do
  listed=$(help_options "${PATH_OF[$program]}")
  [ -n "$listed" ] && grep -qx -- '--help' <<<"$listed" || fail "$program --help lists no options: $listed"
  documented=$(man_options "$SOURCE_DIR/man/$program.1")
  difference=$(diff <(echo "$listed") <(echo "$documented"))
  [ -z "$difference" ] || fail "$program: --help (<) and man/$program.1 (>) list other options:
$difference"
done
echo "PASS"
