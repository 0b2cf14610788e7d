#!/usr/bin/env bash
# Decoding speed and memory on the largest data files an instrument sends:
# 129 whole flights of 130 000 bytes each, with realistic readings and as
# many rows as that size holds, in two cases. The readings are the
# simulator's at 12 % of its usual noise: most cells then keep their value
# from one row to the next, as an instrument's steady readings do, and the
# six-cylinder file gives about 170 MB of CSV, as real files of that size do.
#   six    six cylinders with the usual channels (no turbocharger)
#   wide   the widest single-engine set: nine cylinders, turbo with T1, T2,
#          CDT and IAT beside the other channels
# For each case, five rounds of: torvix-decode into an empty folder, then
# `cat` of the CSV files it wrote into one new file on the same disk (no
# sync for either). Prints the medians of decode wall time, decode CPU time
# and copy time, the ratio decode / copy (goal <= 1.5 with the four workers
# the decoder takes on a machine of five processors or more: the copy is the
# floor, the bytes must be written), the MB of CSV and the peak RSS (goal
# <= 8 MiB). The decoder works flights ahead on up to four threads beside
# its own (one less than the processors it may use): the first case is then
# measured again on two processors (taskset), the fewest that use a thread,
# and on one, where the loop decodes every flight itself (goal: decode /
# copy <= 2.7).
# Then the first case through the menu in a tmux terminal (goal: menu /
# headless no worse than before), also with the fixed cost of each way left
# out.
# Usage: bench/decode_bench.sh [BUILD_DIR]
set -eu
TIMEFORMAT='%3R %3U %3S'
BUILD=$(cd "${1:-build}" && pwd)
DIR=$(mktemp -d "${TMPDIR:-/tmp}/torvix-bench-XXXXXX")
SOCKET="torvix-bench-$$"
trap 'tmux -L "$SOCKET" kill-server >/dev/null 2>&1 || true; rm -rf "$DIR"' EXIT
cd "$DIR"
ROUNDS=5

median() { sort -n | sed -n "$(((ROUNDS + 1) / 2))p"; }

echo "load before: $(uptime | sed 's/.*load average/load average/'); processors: $(nproc)"
lengths=""
for n in $(seq 0 128); do lengths="$lengths --flight-bytes $n:130000"; done
# shellcheck disable=SC2086
"$BUILD/tools/sim/torvix-sim" dat --seed 5 --flights 129 --whole-flights --noise 12 --cylinders 6 --no-turbo \
  $lengths -o SIX.DAT
# shellcheck disable=SC2086
"$BUILD/tools/sim/torvix-sim" dat --seed 5 --flights 129 --whole-flights --noise 12 --cylinders 9 --t2 \
  $lengths -o WIDE.DAT

for CASE in SIX WIDE; do
  mkdir "$CASE" && mv "$CASE.DAT" "$CASE/"
  cd "$CASE"
  : > walls; : > cpus; : > copies; : > rss
  for _ in $(seq "$ROUNDS"); do
    rm -f F*.CSV "$CASE.TXT" copy.all
    # bash's time for milliseconds, /usr/bin/time for the peak RSS
    { time /usr/bin/time -f '%M' -o rss.kib "$BUILD/torvix-decode" "$CASE.DAT" > decode.out; } 2> decode.time
    read -r wall user sys < decode.time
    echo "$wall" >> walls
    echo "$user + $sys" | bc >> cpus
    cat rss.kib >> rss
    { time cat F*.CSV > copy.all; } 2> copy.time
    read -r copy _ < copy.time
    echo "$copy" >> copies
  done
  wall=$(median < walls); cpu=$(median < cpus); copy=$(median < copies)
  peak=$(sort -n rss | tail -1)
  csv_bytes=$(stat -c %s copy.all)
  rows=$(cat F*.CSV | wc -l)
  overruns=$(grep -c FltOverrunErr decode.out || true)
  echo "== $CASE.DAT: $(stat -c %s "$CASE.DAT") bytes, $(ls F*.CSV | wc -l) CSV files," \
    "$rows lines, $overruns flights overran"
  echo "   decode: wall $wall s, CPU $cpu s; copy (cat) $copy s; decode / copy = $(echo "scale=2; $wall / $copy" | bc) (goal <= 1.5 with four workers)"
  echo "   CSV $(echo "scale=1; $csv_bytes / 1000000" | bc) MB; peak RSS $(echo "scale=1; $peak / 1024" | bc) MiB (goal <= 8 MiB)"
  echo "   walls: $(tr '\n' ' ' < walls)| copies: $(tr '\n' ' ' < copies)"
  cd ..
done

# The first case on two processors (the decoder then has one thread ahead)
# and on one (none: the loop decodes every flight), beside the copy on all.
onProcessors() {  # PROCESSORS LABEL GOAL-TEXT: rounds of SIX.DAT under taskset -c PROCESSORS
  local wall copy
  : > walls-taskset
  for _ in $(seq "$ROUNDS"); do
    rm -f F*.CSV SIX.TXT
    { time taskset -c "$1" "$BUILD/torvix-decode" SIX.DAT > /dev/null; } 2> decode.time
    read -r wall _ < decode.time
    echo "$wall" >> walls-taskset
  done
  wall=$(median < walls-taskset); copy=$(median < copies)
  echo "== SIX.DAT on $2 (taskset -c $1): decode wall $wall s; decode / copy = $(echo "scale=2; $wall / $copy" | bc)$3"
  echo "   walls: $(tr '\n' ' ' < walls-taskset)"
}
if command -v taskset >/dev/null; then
  cd SIX
  onProcessors 0,1 "two processors" ""
  onProcessors 0 "one processor" " (goal <= 2.7)"
  cd ..
fi

# The first case through the menu, in a terminal, beside its headless decode
# run the same way: each after 1.3 s of idling (the menu's start and its
# picker), since a decode that follows another at once runs some 10 %
# faster. The medians of 5 rounds; the menu's run is timed from the Enter
# that starts the decode to the screen that ends it, polled every 2 ms, less
# the fuel line's pause. A file of one flight shows what either way costs
# beside the decoding (the keys through tmux and the poll; starting the
# process).
menuRounds() {  # FOLDER: rounds of the headless and the menu decode of FOLDER/SIX.DAT
  local folder=$1 pause start end wall
  pause=$(cd "$folder" && "$BUILD/torvix-decode" SIX.DAT | grep -q 'MAIN=' && echo 1 || echo 0)
  : > "$folder/menus"; : > "$folder/idle-walls"
  for _ in $(seq "$ROUNDS"); do
    rm -f "$folder"/F*.CSV "$folder/SIX.TXT"
    sleep 1.3
    { time (cd "$folder" && "$BUILD/torvix-decode" SIX.DAT > /dev/null); } 2> "$folder/decode.time"
    read -r wall _ < "$folder/decode.time"
    echo "$wall" >> "$folder/idle-walls"
    rm -f "$folder"/F*.CSV "$folder/SIX.TXT"
    tmux -L "$SOCKET" -f /dev/null new-session -d -x 80 -y 25 -c "$folder" "env TERM=screen LANG=C.UTF-8 $BUILD/torvix"
    sleep 1
    tmux -L "$SOCKET" send-keys Down Enter
    sleep 0.3
    start=$(date +%s.%N)
    tmux -L "$SOCKET" send-keys Enter
    until tmux -L "$SOCKET" capture-pane -p | grep -q 'Press any key to continue'; do sleep 0.002; done
    end=$(date +%s.%N)
    tmux -L "$SOCKET" send-keys Enter Escape
    sleep 0.3
    tmux -L "$SOCKET" kill-server >/dev/null 2>&1 || true
    echo "$end - $start - $pause" | bc >> "$folder/menus"
  done
}
mkdir ONE
"$BUILD/tools/sim/torvix-sim" dat --seed 5 --flights 1 --whole-flights --noise 12 --cylinders 6 --no-turbo \
  --flight-bytes 0:130000 -o ONE/SIX.DAT
for folder in SIX ONE; do menuRounds "$DIR/$folder"; done
headless=$(median < SIX/idle-walls); menu=$(median < SIX/menus)
headlessOne=$(median < ONE/idle-walls); menuOne=$(median < ONE/menus)
echo "through the menu in tmux: ${menu} s, headless after the same idling ${headless} s; menu / headless = $(echo "scale=2; $menu / $headless" | bc); menu - headless = $(echo "$menu - $headless" | bc) s"
echo "   runs: menu $(sort -n SIX/menus | tr '\n' ' ')| headless $(sort -n SIX/idle-walls | tr '\n' ' ')"
echo "   one flight: menu ${menuOne} s, headless ${headlessOne} s; less that, menu / headless = $(echo "scale=2; ($menu - $menuOne) / ($headless - $headlessOne)" | bc)"
echo "load after: $(uptime | sed 's/.*load average/load average/')"
