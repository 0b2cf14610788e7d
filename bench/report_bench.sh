#!/usr/bin/env bash
# The report of the largest data files: 129 flights of about 130 000 bytes
# each (the decode benchmark's file), and 129 flights of 65 000 rows each
# (realistic flights whose last row repeats up to the row cap). Reports
# torvix-report's wall and CPU time, peak memory and the size of the HTML
# page (goal: under 32 MB, about 250 KB a flight), beside torvix-decode's
# time for the same file, both on one processor (taskset -c 0), in turn in
# five rounds, and the ratio of their median wall times (goal: report /
# decode <= 3.5). With chromium
# installed: the time headless Chromium takes to load the page and run its
# script, and the time a screenshot of the page takes beside one of an
# empty page (goal: at most 2 s longer; best of three each).
# Usage: bench/report_bench.sh [BUILD_DIR]
set -eu
BUILD=$(cd "${1:-build}" && pwd)
DIR=$(mktemp -d "${TMPDIR:-/tmp}/torvix-report-bench-XXXXXX")
trap 'rm -rf "$DIR"' EXIT
cd "$DIR"
ONE_CPU=(taskset -c 0)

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

sandbox=""
[ "$(id -u)" -eq 0 ] && sandbox="--no-sandbox"
browser() {  # profile, then chromium's own arguments
  local profile=$1
  shift
  # shellcheck disable=SC2086
  chromium --headless $sandbox --disable-gpu --no-first-run --disable-background-networking \
    --disable-component-update --disable-sync --user-data-dir="$DIR/$profile" "$@" > /dev/null 2>&1
}
seconds_of() {  # the wall time of a command, in seconds
  local start end
  start=$(date +%s.%N)
  "$@"
  end=$(date +%s.%N)
  echo "$end - $start" | bc
}
best_screenshot() {  # page: the shortest of three screenshots at 1200 x 1800
  local best="" t
  for round in 1 2 3; do
    t=$(seconds_of browser "profile-shot-$round" --window-size=1200,1800 --screenshot="$DIR/shot.png" "file://$1")
    if [ -z "$best" ] || [ "$(echo "$t < $best" | bc)" -eq 1 ]; then best=$t; fi
  done
  echo "$best"
}
printf '<!DOCTYPE html><html><body></body></html>\n' > empty.html

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

for FILE in BIG LONG; do
  echo "== $FILE.DAT"
  # Five rounds of decode then report, each on one processor; medians.
  : > decode.walls
  : > report.walls
  : > decode.cpus
  : > report.cpus
  for round in 1 2 3 4 5; do
    rm -rf decode report
    mkdir decode report
    (cd decode && /usr/bin/time -f '%e %U %S %M' -o ../decode.time "${ONE_CPU[@]}" "$BUILD/torvix-decode" ../$FILE.DAT > /dev/null)
    read -r wall user sys decode_rss < decode.time
    echo "$wall" >> decode.walls
    echo "$user + $sys" | bc >> decode.cpus
    /usr/bin/time -f '%e %U %S %M' -o report.time "${ONE_CPU[@]}" "$BUILD/torvix-report" --json -o report $FILE.DAT
    read -r wall user sys report_rss < report.time
    echo "$wall" >> report.walls
    echo "$user + $sys" | bc >> report.cpus
  done
  decode_wall=$(median < decode.walls)
  report_wall=$(median < report.walls)
  decode_cpu=$(median < decode.cpus)
  report_cpu=$(median < report.cpus)
  rows=$(cat decode/F*.CSV | wc -l)
  echo "torvix-decode: wall ${decode_wall} s, CPU ${decode_cpu} s (medians of 5), peak memory $((decode_rss / 1024)) MiB, $((rows - 7 * 129)) rows (one processor)"
  echo "torvix-report: wall ${report_wall} s, CPU ${report_cpu} s (medians of 5), peak memory $((report_rss / 1024)) MiB (one processor)"
  echo "report / decode: $(echo "scale=2; $report_wall / $decode_wall" | bc) (goal <= 3.5)"
  html=$(stat -c %s report/$FILE.html)
  echo "report: $html bytes ($((html / 129 / 1024)) KiB a flight; goal < 32 MB), JSON $(stat -c %s report/$FILE.json) bytes"
  if command -v chromium >/dev/null 2>&1; then
    echo "headless chromium: page loaded and its script run in $(seconds_of browser "profile-$FILE" --dump-dom "file://$DIR/report/$FILE.html") s"
    page=$(best_screenshot "$DIR/report/$FILE.html")
    empty=$(best_screenshot "$DIR/empty.html")
    echo "headless chromium: screenshot of the page ${page} s, of an empty page ${empty} s, $(echo "$page - $empty" | bc) s more (goal <= 2)"
  fi
done
