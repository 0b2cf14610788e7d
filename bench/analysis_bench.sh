#!/usr/bin/env bash
# The sweeps' analysis against the simulator's truth: a seeded Monte Carlo
# over record intervals of 1, 2, 4 and 6 s, leaning paces of 0.5, 1 and
# 2 GPH a minute, usual probes (2 F of noise, lags of 4 to 8 s, each up to
# 20 % off) and noisy ones (5 F of noise and a drift as large again, lags of
# 10 to 18 s, each up to 40 % off), lean legs alone or richened back into
# pairs, and the spread drawn from 0.1 to 1.6 GPH. Per cell: the share of
# sweeps found, the spread's error (median, 95th percentile, shares within
# 0.15, 0.2 and 0.3 GPH), the 90 % interval's coverage, the verdicts' errors
# and, beside them, the naive reading (each cylinder's peak at the fuel
# flow of its hottest sample, over the leg as flown) on the same flights.
# Then the spread's interval alone, on peaks whose errors are known: how
# often it holds the true spread.
# Then flights that only change power, lean to rich of peak, climb,
# descend, check the magnetos or lean too fast: the legs called sweeps.
# Then the flights' stories: flights of 40 to 100 minutes with their phases
# at known times and one event each (a healthy magneto check, a dead plug, a
# hot climb, fast cooling in the descent, a probe's drop-out, low oil
# pressure, a failing charge), as a fault, as its near miss, or none: the
# phase starts within 90 s of the truth, the fuel used within 3 %, the
# magneto verdicts, the faults found, the findings of clean and near-miss
# flights. Last, the analysis's share of torvix-report's time on the
# largest files (one processor): the sweeps and the story together.
# Goals: 6 s records, legs of 2 min or more: within 0.2 GPH on 95 %, median
# error 0.06 at most; 1 and 2 s records: within 0.15 on 95 %; noisy probes,
# legs of 3 min or more: within 0.3 on 90 %; coverage 85 to 95 % in every
# cell; verdicts wrong on 2 % at most and borderline on 15 % at most of
# truths 0.15 or more from 0.5 and 1.0; 95 % of the sweeps found; at most
# 1 leg called a sweep in 50 flights without sweeps; phase starts within
# 90 s on 90 % of flights with RPM and manifold pressure, fuel used within
# 3 % on 95 %; 90 % of magneto checks with the right verdict, at most 1 check
# in 100 flights that fly none; 90 % of faults found with the right kind
# and channel, at most 2 findings in 100 clean or near-miss flights; the
# analysis adds at most 25 % to the report's time.
# Usage: bench/analysis_bench.sh [BUILD_DIR [FLIGHTS_PER_CELL [SEED]]]
set -eu
BUILD=$(cd "${1:-build}" && pwd)
PER_CELL=${2:-30}
SEED=${3:-1}
BENCH="$BUILD/bench/torvix-analysis-bench"
DIR=$(mktemp -d "${TMPDIR:-/tmp}/torvix-analysis-bench-XXXXXX")
trap 'rm -rf "$DIR"' EXIT

echo "== sweeps, $PER_CELL flights of 2 sweeps per cell, seed $SEED"
"$BENCH" sweeps "$PER_CELL" "$SEED"
echo
echo "== the spread's 90 % interval alone, on peaks of known errors, seed $SEED"
"$BENCH" interval 600 "$SEED" | tail -1
echo
echo "== flights without sweeps, $PER_CELL per kind"
"$BENCH" distractors "$PER_CELL" "$SEED" | grep -v '^    '
echo
echo "== the flights' stories, $PER_CELL flights per kind of event (a fault, its near miss, none), seed $SEED"
"$BENCH" story "$PER_CELL" "$SEED" | grep -v '^    '
echo
echo "== the analysis's share of the report's time, one processor"
lengths=""
for n in $(seq 0 128); do lengths="$lengths --flight-bytes $n:130000"; done
# shellcheck disable=SC2086
"$BUILD/tools/sim/torvix-sim" dat --seed 5 --flights 129 --rows 5200 $lengths -o "$DIR/BIG.DAT"
limits=""
for n in $(seq 0 128); do limits="$limits --row-limit $n"; done
# shellcheck disable=SC2086
"$BUILD/tools/sim/torvix-sim" dat --seed 6 --flights 129 --rows 4000 $limits -o "$DIR/LONG.DAT"
"$BUILD/tools/sim/torvix-sim" dat --seed 7 --flights 129 --sweeps 3 --sweep-back --interval 1 -o "$DIR/SWEEPS.DAT"
for file in BIG LONG SWEEPS; do
  taskset -c 0 "$BENCH" time "$DIR/$file.DAT" | sed "s|$DIR/||"
done
