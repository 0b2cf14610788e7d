# Helpers for end-to-end tests of torvix.exe: the Windows build under Wine in
# tmux at 80x25 (the Linux tests' terminal, tests/e2e/lib.sh), in the Wine
# prefix WINEPREFIX names. A test's argument is the Windows build folder;
# the simulator comes from the Linux build (TORVIX_LINUX_BUILD, else ./build
# beside the sources).
WIN_BUILD=$(cd "$1" && pwd)
SOURCE=$(cd "$(dirname "$0")/../.." && pwd)
LINUX_BUILD=$(cd "${TORVIX_LINUX_BUILD:-$SOURCE/build}" && pwd)
. "$SOURCE/tests/e2e/lib.sh"

WINE=${WINE:-$(command -v wine64 || echo /usr/lib/wine/wine64)}
[ -x "$WINE" ] || { echo "wine64 is not installed: end-to-end test skipped"; exit 0; }
[ -n "${WINEPREFIX:-}" ] || { echo "FAIL: WINEPREFIX names no Wine prefix"; exit 1; }
TORVIX_EXE="$WIN_BUILD/torvix.exe"
[ -f "$TORVIX_EXE" ] || { echo "FAIL: $TORVIX_EXE not built"; exit 1; }
SIM="$LINUX_BUILD/tools/sim/torvix-sim"
[ -x "$SIM" ] || { echo "FAIL: $SIM not built"; exit 1; }

win_env() { echo "WINEPREFIX=$WINEPREFIX WINEDEBUG=-all"; }

# Maps Wine's COM1 to the link $E2E_DIR/com1, which a test points at the
# simulator's pseudo-terminal once it exists (as the Linux test does with
# TORVIX_COM1). Wine writes the port's device link when its server starts,
# so the test takes a prefix of its own to restart the server in: no other
# test's Wine is touched.
private_prefix_with_com1() {
  local shared=$WINEPREFIX
  WINEPREFIX="$E2E_DIR/prefix"
  cp -a "$shared" "$WINEPREFIX" || { echo "FAIL: cannot copy the Wine prefix"; exit 1; }
  export WINEPREFIX
  WINEDEBUG=-all "$WINE" reg add 'HKLM\Software\Wine\Ports' /v COM1 /d "$E2E_DIR/com1" /f >/dev/null 2>&1 ||
    { echo "FAIL: cannot set Wine's COM1"; exit 1; }
  wineserver_of_prefix -k 2>/dev/null
  # The server opens the port and so takes the pseudo-terminal for its
  # terminal: when the simulator lets go of the line, the hang-up makes it
  # write its objects out. Started here, it writes them to a file, not on
  # the screen.
  wineserver_of_prefix -p10 2>"$E2E_DIR/wineserver.log"
  # Stopped with the test, whatever ends it.
  trap 'wineserver_of_prefix -k 2>/dev/null; e2e_cleanup' EXIT
}

wineserver_of_prefix() {
  local server
  server=$(command -v wineserver || echo "$(dirname "$WINE")/wineserver")
  WINEPREFIX="$WINEPREFIX" "$server" "$@" >/dev/null || true
}

# Starts lib.sh's shell with Wine's environment and torvix.exe in it; the
# shell prints exit=STATUS when it ends.
start_torvix() {
  E2E_ENV="$(win_env) ${E2E_ENV:-}"
  start_shell
  type_line "$WINE $TORVIX_EXE; echo exit=\$?"
  # Wine's first start in a prefix takes its time: a generous bound.
  wait_for 'Torvix V1\.51P' 60 || fail "no banner"
}
