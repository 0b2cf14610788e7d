# Helpers for end-to-end tests: the built programs in tmux at 80x25, on a
# private tmux server so that no other tmux session is touched.
set -u

if ! command -v tmux >/dev/null 2>&1; then
  echo "tmux is not installed: end-to-end test skipped"
  exit 0
fi

E2E_SOCKET="torvix-e2e-$$-$RANDOM"
E2E_DIR=$(mktemp -d)
e2e_cleanup() {
  tmux -L "$E2E_SOCKET" kill-server >/dev/null 2>&1 || true
  sleep 0.2
  rm -rf "$E2E_DIR" 2>/dev/null || true
}
trap e2e_cleanup EXIT

fail() {
  echo "FAIL: $*"
  echo "---- screen ----"
  screen_text
  exit 1
}

tmx() { tmux -L "$E2E_SOCKET" -f /dev/null "$@"; }

# Starts an interactive shell in the test folder, 80x25, UTF-8.
start_shell() {
  tmx new-session -d -x 80 -y 25 -c "$E2E_DIR" \
    "env -i PATH=/usr/bin:/bin HOME=$E2E_DIR TERM=screen LANG=C.UTF-8 PS1='e2e> ' ${E2E_ENV:-} bash --norc --noprofile -i"
  tmx set-option -g status off >/dev/null
  wait_for '^e2e>' 10 || fail "no shell prompt"
}

type_line() { tmx send-keys -l "$1"; tmx send-keys Enter; }
keys() { tmx send-keys "$@"; }

screen_text() { tmx capture-pane -p 2>/dev/null; }
screen_escapes() { tmx capture-pane -p -e 2>/dev/null; }

# wait_for PATTERN SECONDS: polls the screen until an extended regex matches.
wait_for() {
  local pattern=$1 limit=${2:-10} tries
  tries=$((limit * 10))
  while [ "$tries" -gt 0 ]; do
    if screen_text | grep -Eq -- "$pattern"; then return 0; fi
    sleep 0.1
    tries=$((tries - 1))
  done
  return 1
}

# wait_until SECONDS COMMAND...: polls until the command succeeds.
wait_until() {
  local tries=$(($1 * 10))
  shift
  while [ "$tries" -gt 0 ]; do
    if "$@"; then return 0; fi
    sleep 0.1
    tries=$((tries - 1))
  done
  return 1
}

# The screen line holding TEXT, with its colour escapes.
line_with_escapes() { screen_escapes | grep -F -- "$1" | head -1; }

# True when TEXT is drawn black on light grey (the highlight).
is_highlighted() {
  local line
  line=$(line_with_escapes "$1")
  case "$line" in
    *"[30m"*"[47m"*"$1"* | *"[30;47m$1"* | *"[7m"*"$1"* | *"47m$1"*) return 0 ;;
  esac
  return 1
}

# check_main_menu SECONDS: the main menu as the program starts (banner, the
# entries' rows, the first one highlighted), and the highlight moved down and
# back up by the arrows, each within SECONDS.
check_main_menu() {
  local limit=$1
  screen_text | sed -n 1p | grep -q '^══Torvix V1.51P══' || fail "banner not on row 1 with its double lines"
  screen_text | sed -n 6p | grep -qx '   De-Compress Palm Pilot Data *' || fail "first entry not on row 6, column 4"
  screen_text | sed -n 11p | grep -qx '   End Program *' || fail "last entry not on row 11"
  is_highlighted "De-Compress Palm Pilot Data" || fail "first entry not highlighted"
  keys Down
  wait_until "$limit" is_highlighted "De-Compress Archived Data" || fail "Down did not move the highlight"
  is_highlighted "De-Compress Palm Pilot Data" && fail "old entry still highlighted"
  keys Up
  wait_until "$limit" is_highlighted "De-Compress Palm Pilot Data" || fail "Up did not move the highlight back"
}
