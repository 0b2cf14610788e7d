#!/usr/bin/env bash
# The Windows programs are linked static: each imports KERNEL32.dll and
# msvcrt.dll, which every Windows has, and nothing else (a missing MinGW DLL
# would end a program at start with status 53 and no word why).
# Usage: imports_test.sh WINDOWS_BUILD
set -euo pipefail
BUILD=$1
OBJDUMP=$(command -v x86_64-w64-mingw32-objdump)
status=0
for exe in "$BUILD"/torvix.exe "$BUILD"/torvix-decode.exe "$BUILD"/torvix-report.exe "$BUILD"/torvix-log.exe "$BUILD"/tools/sim/torvix-sim.exe "$BUILD"/tests/*.exe; do
  dlls=$("$OBJDUMP" -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u | tr '\n' ' ')
  if [ "$dlls" != "kernel32.dll msvcrt.dll " ]; then
    echo "FAIL: $(basename "$exe") imports: $dlls"
    status=1
  fi
done
[ $status -eq 0 ] && echo "every program imports only KERNEL32.dll and msvcrt.dll"
exit $status
