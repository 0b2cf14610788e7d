#!/usr/bin/env bash
# The simulator's time and memory for the largest files it makes, on one
# processor (taskset -c 0), three rounds each: the decode benchmark's two
# files (129 whole flights of 130 000 bytes, six cylinders and the widest
# set; goal: under 10 s each), and 129 flights as long as the row cap
# allows (--row-limit, a Palm archive of them). Prints the median wall time
# and the peak RSS of each (goal: at most 100 MB: the simulator holds one
# flight's rows at a time, and the file's bytes).
# Usage: bench/sim_bench.sh [BUILD_DIR]
set -eu
BUILD=$(cd "${1:-build}" && pwd)
SIM="$BUILD/tools/sim/torvix-sim"
DIR=$(mktemp -d "${TMPDIR:-/tmp}/torvix-sim-bench-XXXXXX")
trap 'rm -rf "$DIR"' EXIT
cd "$DIR"
ROUNDS=3

lengths="" limits=""
for n in $(seq 0 128); do
  lengths="$lengths --flight-bytes $n:130000"
  limits="$limits --row-limit $n"
done
run_case() {  # name, then torvix-sim's arguments
  local name=$1
  shift
  : > walls; : > rss
  for _ in $(seq "$ROUNDS"); do
    /usr/bin/time -f '%e %M' -o round.txt taskset -c 0 "$SIM" "$@" 2>/dev/null
    read -r wall kib < round.txt
    echo "$wall" >> walls
    echo "$kib" >> rss
  done
  printf '%-6s %6.2f s  %6.1f MB peak RSS\n' "$name" "$(sort -n walls | sed -n "$(((ROUNDS + 1) / 2))p")" \
    "$(sort -n rss | tail -1 | awk '{print $1 / 1024}')"
}
echo "load before: $(uptime | sed 's/.*load average/load average/')"
# shellcheck disable=SC2086
run_case six dat --seed 5 --flights 129 --whole-flights --noise 12 --cylinders 6 --no-turbo $lengths -o SIX.DAT
# shellcheck disable=SC2086
run_case wide dat --seed 5 --flights 129 --whole-flights --noise 12 --cylinders 9 --t2 $lengths -o WIDE.DAT
# shellcheck disable=SC2086
run_case capped pdb --seed 6 --flights 129 --rows 4000 $limits -o LONG.PDB
echo "goals: six and wide under 10 s; every case at most 100 MB"
