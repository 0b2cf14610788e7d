#!/usr/bin/env bash
# Runs the Windows build's tests under Wine (`make windows-test`): a Wine
# prefix of its own in a temporary folder (removed at the end), the Wine
# server started first (programs starting at once can fail without it) and
# stopped at the end, and Wine's debugger off, so that a crashing test fails
# every time instead of now and then exiting 0.
# Usage: tools/windows_test.sh WINDOWS_BUILD LINUX_BUILD [JOBS]
set -euo pipefail
WIN_BUILD=$(cd "$1" && pwd)
LINUX_BUILD=$(cd "$2" && pwd)
JOBS=${3:-2}
WINE_DIR=$(dirname "$(command -v wine64 || echo /usr/lib/wine/wine64)")
[ -x "$WINE_DIR/wine64" ] || WINE_DIR=/usr/lib/wine
export PATH="$WINE_DIR:$PATH"

WORK=$(mktemp -d "${TMPDIR:-/tmp}/torvix-wine.XXXXXX")
export WINEPREFIX="$WORK/prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="winedbg.exe=d"
# The Linux build's programs, for the tests that compare both builds' files.
export TORVIX_LINUX_BUILD="$LINUX_BUILD"
cleanup() {
  wineserver -k 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

wine64 wineboot -i >/dev/null 2>&1
# Wine's COM1 is the link $TORVIX_WINE_COM1, which the download test points
# at the simulator's pseudo-terminal. Wine makes the port's device when its
# server starts, so the server is started again (and the registry so saved).
export TORVIX_WINE_COM1="$WORK/com1"
wine64 reg add 'HKLM\Software\Wine\Ports' /v COM1 /d "$TORVIX_WINE_COM1" /f >/dev/null 2>&1
wineserver -k 2>/dev/null || true
# Its own terminal is a pseudo-terminal it opened as COM1: when that line is
# let go, it writes its objects out, which no log needs.
wineserver -p 2>/dev/null || true
# Wine's services start with the first program and keep its output open:
# started here, not by a test that ctest would then wait for.
wine64 wineboot >/dev/null 2>&1
# The tests' temporary folders are Wine's C:\users\...\Temp, inside the prefix.
cd "$WIN_BUILD" && ctest --output-on-failure -j "$JOBS"
