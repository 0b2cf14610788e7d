#!/usr/bin/env bash
# The report of the largest data files: 129 flights of about 130 000 bytes
# each (the decode benchmark's file), and 129 flights of 65 000 rows each
# (realistic flights whose last row repeats up to the row cap). Reports
# torvix-report's wall and CPU time, peak memory and the size of the HTML
# page (goal: under 32 MB, about 250 KB a flight), beside torvix-decode's
# time for the same file, and (with chromium installed) the time headless
# Chromium takes to load the page and run its script.
# Usage: bench/report_bench.sh [BUILD_DIR]
set -eu
BUILD=$(cd "${1:-build}" && pwd)
DIR=$(mktemp -d "${TMPDIR:-/tmp}/torvix-report-bench-XXXXXX")
trap 'rm -rf "$DIR"' EXIT
cd "$DIR"

lengths=""
for n in $(seq 0 128); do lengths="$lengths --flight-bytes $n:130000"; done
# shellcheck disable=SC2086
"$BUILD/tools/sim/torvix-sim" dat --seed 5 --flights 129 --rows 5200 $lengths -o BIG.DAT
echo "data file: $(stat -c %s BIG.DAT) bytes, 129 flights"

limits=""
for n in $(seq 0 128); do limits="$limits --row-limit $n"; done
# shellcheck disable=SC2086
"$BUILD/tools/sim/torvix-sim" dat --seed 6 --flights 129 --rows 4000 $limits -o LONG.DAT
echo "data file: $(stat -c %s LONG.DAT) bytes, 129 flights of 65 000 rows"

for FILE in BIG LONG; do
  echo "== $FILE.DAT"
  rm -rf decode report
  mkdir decode report
  (cd decode && /usr/bin/time -f '%e %U %S %M' -o ../decode.time "$BUILD/torvix-decode" ../$FILE.DAT > /dev/null)
  read -r wall user sys rss < decode.time
  rows=$(cat decode/F*.CSV | wc -l)
  echo "torvix-decode: wall ${wall} s, CPU $(echo "$user + $sys" | bc) s, peak memory $((rss / 1024)) MiB, $((rows - 7 * 129)) rows"

  /usr/bin/time -f '%e %U %S %M' -o report.time "$BUILD/torvix-report" --json -o report $FILE.DAT
  read -r wall user sys rss < report.time
  html=$(stat -c %s report/$FILE.html)
  echo "torvix-report: wall ${wall} s, CPU $(echo "$user + $sys" | bc) s, peak memory $((rss / 1024)) MiB"
  echo "report: $html bytes ($((html / 129 / 1024)) KiB a flight; goal < 32 MB), JSON $(stat -c %s report/$FILE.json) bytes"
  if command -v chromium >/dev/null 2>&1; then
    sandbox=""
    [ "$(id -u)" -eq 0 ] && sandbox="--no-sandbox"
    start=$(date +%s.%N)
    # shellcheck disable=SC2086
    chromium --headless $sandbox --disable-gpu --no-first-run --disable-background-networking \
      --disable-component-update --disable-sync --user-data-dir="$DIR/profile-$FILE" \
      --dump-dom "file://$DIR/report/$FILE.html" > /dev/null 2>&1
    end=$(date +%s.%N)
    echo "headless chromium: page loaded and its script run in $(echo "$end - $start" | bc) s"
  fi
done
