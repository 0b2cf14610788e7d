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
export WINEPREFIX=${WINEPREFIX:-$E2E_DIR/prefix}
TORVIX_EXE="$WIN_BUILD/torvix.exe"
[ -f "$TORVIX_EXE" ] || { echo "FAIL: $TORVIX_EXE not built"; exit 1; }
SIM="$LINUX_BUILD/tools/sim/torvix-sim"
[ -x "$SIM" ] || { echo "FAIL: $SIM not built"; exit 1; }

win_env() { echo "WINEPREFIX=$WINEPREFIX WINEDEBUG=-all"; }

# COM1_LINK: the link Wine's COM1 goes to, which a test points at the
# simulator's pseudo-terminal once it exists (as the Linux test does with
# TORVIX_COM1). make windows-test maps COM1 to TORVIX_WINE_COM1 before its
# Wine server starts; run alone, a test makes a Wine prefix of its own for it.
use_wine_com1() {
  if [ -n "${TORVIX_WINE_COM1:-}" ]; then
    COM1_LINK=$TORVIX_WINE_COM1
    return
  fi
  COM1_LINK="$E2E_DIR/com1"
  export WINEPREFIX="$E2E_DIR/prefix"
  WINEDEBUG=-all "$WINE" wineboot -i >/dev/null 2>&1 || { echo "FAIL: no Wine prefix"; exit 1; }
  WINEDEBUG=-all "$WINE" reg add 'HKLM\Software\Wine\Ports' /v COM1 /d "$COM1_LINK" /f >/dev/null 2>&1 ||
    { echo "FAIL: cannot set Wine's COM1"; exit 1; }
  # Started again, the server makes the port's device; started here, it
  # writes its objects out (when the line is let go) to no screen.
  wineserver_of_prefix -k 2>/dev/null
  wineserver_of_prefix -p10 2>/dev/null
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
