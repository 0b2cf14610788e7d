#!/usr/bin/env bash
# CPU time of torvix sitting in the main menu for 10 seconds (goal: at most
# 0.05 s). Usage: bench/idle_menu_bench.sh [BUILD_DIR]
set -eu
BUILD=$(cd "${1:-build}" && pwd)
SOCKET="torvix-bench-$$"
DIR=$(mktemp -d)
trap 'tmux -L "$SOCKET" kill-server >/dev/null 2>&1 || true; rm -rf "$DIR"' EXIT

tmux -L "$SOCKET" -f /dev/null new-session -d -x 80 -y 25 -c "$DIR" "env TERM=screen LANG=C.UTF-8 $BUILD/torvix"
sleep 1
PID=$(tmux -L "$SOCKET" list-panes -F '#{pane_pid}')
ticks() { awk '{print $14 + $15}' "/proc/$PID/stat"; }
HZ=$(getconf CLK_TCK)
before=$(ticks)
sleep 10
after=$(ticks)
tmux -L "$SOCKET" send-keys Escape
awk -v b="$before" -v a="$after" -v hz="$HZ" \
  'BEGIN { printf "idle in the main menu for 10 s: %.3f s of CPU (goal <= 0.05 s)\n", (a - b) / hz }'
