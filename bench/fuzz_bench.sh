#!/usr/bin/env bash
# Fuzzing benchmark: runs the fuzz targets (a `make fuzz` build) until at
# least 10 million executions in all, then replays the corpora they grew in
# a coverage build and prints executions, rate, line coverage of
# src/decoder and src/output, crashes and hangs. A figure, not a test; it
# takes a while (run it in the background).
#   bench/fuzz_bench.sh [TOTAL-EXECUTIONS]
set -uo pipefail
cd "$(dirname "$0")/.."
total=${1:-10000000}
build=build-fuzz
cov=build-fuzz-coverage
work=$build/bench
cxx=$(command -v clang++-14 || command -v clang++)
profdata=$(command -v llvm-profdata-14 || command -v llvm-profdata)
llvmcov=$(command -v llvm-cov-14 || command -v llvm-cov)

make fuzz JOBS=2 >/dev/null || exit 1
[ -f $cov/CMakeCache.txt ] || cmake -S . -B $cov -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER="$cxx" \
  -DTORVIX_FUZZ=ON -DTORVIX_FUZZ_COVERAGE=ON >/dev/null
cmake --build $cov -j 2 --target fuzz_all >/dev/null || exit 1

# The executions are shared out by how fast each target runs.
declare -A share=([header_line]=65 [settings]=20 [data_file]=5 [data_file_faults]=5 [palm_archive]=5)
declare -A maxlen=([header_line]=8192 [settings]=256 [data_file]=16384 [data_file_faults]=16384 [palm_archive]=16384)
rm -rf "$work" && mkdir -p "$work"
executions=0 crashes=0 hangs=0 seconds=0
for name in header_line settings data_file data_file_faults palm_archive; do
  corpus=$work/corpus/$name
  mkdir -p "$corpus" "$work/artifacts/$name"
  cp -r $build/seeds/$name/. "$corpus/"
  [ -d fuzz/regressions/$name ] && cp -r fuzz/regressions/$name/. "$corpus/"
  quota=$((total * ${share[$name]} / 100))
  done_here=0 seed=1 start=$(date +%s)
  # A crash or hang ends a libFuzzer run: count it and go on with the next seed.
  while [ $done_here -lt $quota ]; do
    log=$work/$name.$seed.log
    ASAN_OPTIONS=detect_leaks=1 ./$build/fuzz/fuzz_$name -runs=$((quota - done_here)) -seed=$seed \
      -max_len=${maxlen[$name]} -timeout=120 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$work/artifacts/$name/" "$corpus" >"$log" 2>&1
    ran=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    if [ -z "$ran" ]; then  # ended by a crash: the last status line has the count
      ran=$(grep -o '^#[0-9]*' "$log" | tail -1 | tr -d '#')
    fi
    [ "${ran:-0}" -gt 0 ] || ran=1
    done_here=$((done_here + ran))
    seed=$((seed + 1))
  done
  elapsed=$(( $(date +%s) - start ))
  c=$(find "$work/artifacts/$name" -name 'crash-*' -o -name 'leak-*' -o -name 'oom-*' | wc -l)
  h=$(find "$work/artifacts/$name" -name 'timeout-*' | wc -l)
  printf '%-13s %10d executions %7d s %8d/s  crashes %d  hangs %d  corpus %d\n' "$name" $done_here $elapsed \
    $((done_here / (elapsed > 0 ? elapsed : 1))) "$c" "$h" "$(ls "$corpus" | wc -l)"
  executions=$((executions + done_here)) crashes=$((crashes + c)) hangs=$((hangs + h)) seconds=$((seconds + elapsed))
done

# Line coverage: the grown corpora replayed once in the coverage build.
objects=()
for name in header_line settings data_file data_file_faults palm_archive; do
  LLVM_PROFILE_FILE="$work/$name.profraw" ./$cov/fuzz/fuzz_$name "$work/corpus/$name" >/dev/null
  objects+=(-object "$cov/fuzz/fuzz_$name")
done
"$profdata" merge -sparse "$work"/*.profraw -o "$work/all.profdata" 2>/dev/null
line_cover() {
  "$llvmcov" report "${objects[@]:1}" -instr-profile="$work/all.profdata" "$PWD/src/$1" 2>/dev/null |
    awk '/^TOTAL/ { print $10 " of " $8 " lines" }'
}
echo "all targets:  $executions executions in $seconds s ($((executions / (seconds > 0 ? seconds : 1)))/s), crashes $crashes, hangs $hangs"
echo "line coverage src/decoder: $(line_cover decoder)"
echo "line coverage src/output:  $(line_cover output)"
