#!/usr/bin/env bash
# What Wine costs: torvix-decode.exe of the Windows build under Wine against
# the Linux build's torvix-decode, on the largest data file an instrument
# sends (129 whole flights of 130 000 bytes, six cylinders, the readings at
# 12 % of the simulator's noise: the first case of decode_bench.sh), in the
# same run; then torvix-log.exe add of the same file into a new logbook
# against the Linux build's torvix-log. Three rounds each into an empty
# folder; prints the medians of the wall times and the ratios Wine / Linux.
# Wine's cost, not Windows'.
# Usage: bench/wine_bench.sh [LINUX_BUILD] [WINDOWS_BUILD]
set -eu
TIMEFORMAT='%3R'
LINUX_BUILD=$(cd "${1:-build}" && pwd)
WIN_BUILD=$(cd "${2:-build-windows}" && pwd)
WINE=$(command -v wine64 || echo /usr/lib/wine/wine64)
WINESERVER=$(command -v wineserver || echo /usr/lib/wine/wineserver)
DIR=$(mktemp -d "${TMPDIR:-/tmp}/torvix-wine-bench-XXXXXX")
export WINEPREFIX="$DIR/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="winedbg.exe=d"
trap '"$WINESERVER" -k 2>/dev/null || true; rm -rf "$DIR"' EXIT
cd "$DIR"
ROUNDS=3
median() { sort -n | sed -n "$(((ROUNDS + 1) / 2))p"; }

"$WINE" wineboot -i >/dev/null 2>&1
"$WINESERVER" -p || true
lengths=""
for n in $(seq 0 128); do lengths="$lengths --flight-bytes $n:130000"; done
# shellcheck disable=SC2086
"$LINUX_BUILD/tools/sim/torvix-sim" dat --seed 5 --flights 129 --whole-flights --noise 12 --cylinders 6 --no-turbo \
  $lengths -o SIX.DAT
# Wine's start alone (a program that does nothing but print its usage).
"$WINE" "$WIN_BUILD/torvix-decode.exe" --help > /dev/null

echo "load before: $(uptime | sed 's/.*load average/load average/'); processors: $(nproc)"
for system in linux wine; do
  : > "$system.walls"
  for _ in $(seq "$ROUNDS"); do
    rm -rf out && mkdir out
    if [ "$system" = linux ]; then
      { time "$LINUX_BUILD/torvix-decode" -o out SIX.DAT > /dev/null; } 2>> "$system.walls"
    else
      { time "$WINE" "$WIN_BUILD/torvix-decode.exe" -o out SIX.DAT > /dev/null; } 2>> "$system.walls"
    fi
  done
  echo "$system: $(median < "$system.walls") s (median of $ROUNDS), $(du -sm out | cut -f1) MB of CSV"
done
{ time "$WINE" "$WIN_BUILD/torvix-decode.exe" --help > /dev/null; } 2> start.wall
echo "Wine's start: $(cat start.wall) s"
echo "ratio wine / linux: $(echo "scale=2; $(median < wine.walls) / $(median < linux.walls)" | bc)"

# The logbook's add of the same file into a new logbook.
for system in linux wine; do
  : > "$system.add.walls"
  for _ in $(seq "$ROUNDS"); do
    rm -f logbook.sqlite
    if [ "$system" = linux ]; then
      { time "$LINUX_BUILD/torvix-log" --db logbook.sqlite add SIX.DAT > /dev/null; } 2>> "$system.add.walls"
    else
      { time "$WINE" "$WIN_BUILD/torvix-log.exe" --db logbook.sqlite add SIX.DAT > /dev/null; } 2>> "$system.add.walls"
    fi
  done
  echo "$system torvix-log add: $(median < "$system.add.walls") s (median of $ROUNDS)"
done
echo "add ratio wine / linux: $(echo "scale=2; $(median < wine.add.walls) / $(median < linux.add.walls)" | bc)"
