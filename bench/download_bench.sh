#!/usr/bin/env bash
# A 100 kB download at 19200 baud through a pseudo-terminal: bytes lost or
# reordered (cmp against what was sent) and torvix's CPU time against the
# wall time of the download (goal: at most 2 %).
# Usage: bench/download_bench.sh [BUILD_DIR] [BYTES]
set -eu
BUILD=$(cd "${1:-build}" && pwd)
BYTES=${2:-100000}
SIM="$BUILD/tools/sim/torvix-sim"
SOCKET="torvix-bench-$$"
DIR=$(mktemp -d)
trap 'tmux -L "$SOCKET" kill-server >/dev/null 2>&1 || true; rm -rf "$DIR"' EXIT
tmx() { tmux -L "$SOCKET" -f /dev/null "$@"; }
screen() { tmx capture-pane -p; }
wait_for() {
  local tries=$(($2 * 10))
  while [ "$tries" -gt 0 ]; do
    screen | grep -Eq -- "$1" && return 0
    sleep 0.1
    tries=$((tries - 1))
  done
  echo "timed out waiting for: $1" >&2
  screen >&2
  exit 1
}

# Every byte value, in an order no simple fault would keep.
head -c "$BYTES" /dev/urandom >"$DIR/sent.bin"
printf '"COM1:","19200"\r\n' >"$DIR/TORVIX.CFG"
tmx new-session -d -x 80 -y 25 -c "$DIR" "env TERM=screen LANG=C.UTF-8 TORVIX_COM1=$DIR/com1 $BUILD/torvix"
wait_for 'End Program' 10
PID=$(tmx list-panes -F '#{pane_pid}')
HZ=$(getconf CLK_TCK)
cpu_ticks() { awk '{print $14 + $15}' "/proc/$PID/stat"; }

"$SIM" send --pty --baud 19200 --wait-start 2 --final-silence 9 "$DIR/sent.bin" >"$DIR/sim.out" 2>"$DIR/sim.err" &
SIM_PID=$!
for _ in $(seq 50); do [ -s "$DIR/sim.out" ] && break; sleep 0.1; done
ln -s "$(head -1 "$DIR/sim.out")" "$DIR/com1"

before=$(cpu_ticks)
start=$(date +%s.%N)
tmx send-keys Down Down Enter
wait_for 'New Download File: R[0-9]{6}[A-Z]*\.DAT' $((BYTES / 1500 + 60))
end=$(date +%s.%N)
after=$(cpu_ticks)
wait "$SIM_PID" || true

NAME=$(screen | grep -oE 'New Download File: R[0-9]{6}[A-Z]*\.DAT' | sed 's/.*: //')
RECEIVED=$(stat -c %s "$DIR/$NAME")
if cmp -s "$DIR/sent.bin" "$DIR/$NAME"; then VERDICT="identical"; else VERDICT="DIFFERENT: $(cmp "$DIR/sent.bin" "$DIR/$NAME" 2>&1 | head -1)"; fi
tmx send-keys Escape
awk -v b="$before" -v a="$after" -v hz="$HZ" -v s="$start" -v e="$end" -v n="$BYTES" -v r="$RECEIVED" -v v="$VERDICT" 'BEGIN {
  wall = e - s; cpu = (a - b) / hz;
  printf "sent %d bytes at 19200 baud, stored %d bytes: %s\n", n, r, v;
  printf "download wall time %.1f s (waiting, receiving, 5 s silence, 2 s pause)\n", wall;
  printf "torvix CPU time %.2f s = %.2f %% of the wall time (goal <= 2 %%)\n", cpu, 100 * cpu / wall;
}'
