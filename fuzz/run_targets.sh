#!/usr/bin/env bash
# Runs every fuzz target of a `make fuzz` build for a fixed number of runs
# with a fixed seed, from a fresh copy of its seeds plus its regression
# cases: run_targets.sh BUILD-DIR [RUNS-FACTOR]. A broken rule, a crash, a
# leak or a hang (one input running past 120 s: generous on a busy machine)
# fails the run; the input is kept in BUILD-DIR/artifacts/
# and belongs in fuzz/regressions/<target>/ once it is mended.
set -uo pipefail
build=$1
factor=${2:-1}
here=$(cd "$(dirname "$0")/.." && pwd)
work=$build/fuzz-work
rm -rf "$work" && mkdir -p "$work" "$build/artifacts"

# target  runs  max_len: each takes well under a minute here.
targets=(
  "data_file    40000  16384"
  "data_file_faults 30000 16384"
  "palm_archive 30000  16384"
  "settings     200000 256"
  "header_line  600000 8192"
)
status=0
for entry in "${targets[@]}"; do
  read -r name runs maxlen <<<"$entry"
  corpus=$work/$name
  mkdir -p "$corpus"
  cp -r "$build/seeds/$name/." "$corpus/"
  [ -d "$here/fuzz/regressions/$name" ] && cp -r "$here/fuzz/regressions/$name/." "$corpus/"
  start=$(date +%s)
  if ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    "$build/fuzz/fuzz_$name" -runs=$((runs * factor)) -seed=1 -max_len="$maxlen" -timeout=120 \
      -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$build/artifacts/$name-" \
      "$corpus" >"$work/$name.log" 2>&1; then
    echo "fuzz $name: $((runs * factor)) runs, $(( $(date +%s) - start )) s, ok"
  else
    echo "fuzz $name: FAILED (log $work/$name.log, input in $build/artifacts/)"
    tail -n 40 "$work/$name.log"
    status=1
  fi
done
exit $status
