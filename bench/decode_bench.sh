#!/usr/bin/env bash
# Decoding speed and memory on a large data file: 129 flights of about
# 130 000 bytes each. Reports torvix-decode's wall and CPU time, peak memory
# and CSV bytes written, the time to copy those CSV files (cat into one new
# file on the same disk, the goal being at most twice that), and the same
# decode through the menu in a tmux terminal (goal: at most 1.5 x headless).
# Usage: bench/decode_bench.sh [BUILD_DIR]
set -eu
BUILD=$(cd "${1:-build}" && pwd)
DIR=$(mktemp -d "${TMPDIR:-/tmp}/torvix-bench-XXXXXX")
SOCKET="torvix-bench-$$"
trap 'tmux -L "$SOCKET" kill-server >/dev/null 2>&1 || true; rm -rf "$DIR"' EXIT
cd "$DIR"

# Each flight cut to exactly 130 000 bytes (building takes about half a minute).
lengths=""
for n in $(seq 0 128); do lengths="$lengths --flight-bytes $n:130000"; done
# shellcheck disable=SC2086
"$BUILD/tools/sim/torvix-sim" dat --seed 5 --flights 129 --rows 5200 $lengths -o BIG.DAT
echo "data file: $(stat -c %s BIG.DAT) bytes, 129 flights"

/usr/bin/time -f '%e %U %S %M' -o decode.time "$BUILD/torvix-decode" BIG.DAT > decode.out
read -r wall user sys rss < decode.time
csv_bytes=$(cat F*.CSV | wc -c)
overruns=$(grep -c FltOverrunErr decode.out || true)
echo "torvix-decode: wall ${wall} s, CPU $(echo "$user + $sys" | bc) s, peak memory $((rss / 1024)) MiB (goal < 16 MiB)"
echo "CSV written: $csv_bytes bytes in $(ls F*.CSV | wc -l) files ($overruns flights overran)"

sync
start=$(date +%s.%N)
cat F*.CSV > copy.all
sync
end=$(date +%s.%N)
copy=$(echo "$end - $start" | bc)
echo "copying the CSV files: ${copy} s; decode / copy = $(echo "scale=2; $wall / $copy" | bc) (goal <= 2)"

# The same decoding through the menu, in a terminal.
rm -f F*.CSV BIG.TXT copy.all
tmux -L "$SOCKET" -f /dev/null new-session -d -x 80 -y 25 -c "$DIR" "env TERM=screen LANG=C.UTF-8 $BUILD/torvix"
sleep 1
start=$(date +%s.%N)
tmux -L "$SOCKET" send-keys Down Enter
sleep 0.3
tmux -L "$SOCKET" send-keys Enter
until tmux -L "$SOCKET" capture-pane -p | grep -q 'Press any key to continue'; do sleep 0.05; done
end=$(date +%s.%N)
tmux -L "$SOCKET" send-keys Enter Escape
pause=$(grep -q 'MAIN=' decode.out && echo 1 || echo 0)  # the fuel line's pause
menu=$(echo "$end - $start - 0.3 - $pause" | bc)  # less the wait before Enter
echo "through the menu in tmux: ${menu} s; menu / headless = $(echo "scale=2; $menu / $wall" | bc) (goal <= 1.5)"
