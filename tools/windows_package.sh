#!/usr/bin/env bash
# Writes WINDOWS_BUILD/torvix-<version>-win64.zip (`make windows-package`):
# the five Windows programs (the simulator among them), a README.txt of what
# to run on Windows (packaging/README-windows.txt) and the manual pages as
# plain text with CR LF line ends (what Notepad and `type` expect), in one
# folder.
# Uses zip when installed, else python3's zipfile.
# Usage: tools/windows_package.sh WINDOWS_BUILD
set -euo pipefail
BUILD=$(cd "$1" && pwd)
SOURCE=$(cd "$(dirname "$0")/.." && pwd)
VERSION=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$BUILD/CMakeCache.txt")
NAME="torvix-$VERSION-win64"
STAGE=$(mktemp -d "${TMPDIR:-/tmp}/torvix-package-XXXXXX")
trap 'rm -rf "$STAGE"' EXIT
mkdir "$STAGE/$NAME"

crlf() { sed 's/\r$//; s/$/\r/'; }
PROGRAMS="torvix torvix-decode torvix-report torvix-log torvix-sim"
exe_of() { if [ "$1" = torvix-sim ]; then echo "$BUILD/tools/sim/$1.exe"; else echo "$BUILD/$1.exe"; fi; }
for program in $PROGRAMS; do
  cp "$(exe_of "$program")" "$STAGE/$NAME/"
  x86_64-w64-mingw32-strip "$STAGE/$NAME/$program.exe"  # the debug information stays in the build
  # Plain ASCII text: no overstrikes or colour codes (-P-cbou).
  groff -man -Tascii -P-cbou "$SOURCE/man/$program.1" 2>/dev/null | crlf > "$STAGE/$NAME/$program.txt"
done
crlf < "$SOURCE/packaging/README-windows.txt" > "$STAGE/$NAME/README.txt"

ZIP="$BUILD/$NAME.zip"
rm -f "$ZIP"
if command -v zip >/dev/null 2>&1; then
  (cd "$STAGE" && zip -q -r -X "$ZIP" "$NAME")
else
  python3 - "$STAGE" "$NAME" "$ZIP" <<'PY'
import os, sys, zipfile
stage, name, out = sys.argv[1:]
with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
    for entry in sorted(os.listdir(os.path.join(stage, name))):
        z.write(os.path.join(stage, name, entry), f"{name}/{entry}")
PY
fi

# What a user unpacks: every program with its manual, a README of what to
# run (no build steps), and text whose every line ends CR LF.
python3 - "$ZIP" "$NAME" $PROGRAMS <<'PY'
import sys, zipfile
path, name, *programs = sys.argv[1:]
with zipfile.ZipFile(path) as z:
    names = set(z.namelist())
    readme = z.read(f"{name}/README.txt").decode()
    if "make " in readme or "cmake" in readme:
        sys.exit(f"{path}: README.txt tells how to build")
    for program in programs:
        for entry in (f"{name}/{program}.exe", f"{name}/{program}.txt"):
            if entry not in names:
                sys.exit(f"{path}: {entry} is missing")
    for entry in names:
        if entry.endswith(".txt"):
            text = z.read(entry)
            if not text or text.count(b"\n") != text.count(b"\r\n"):
                sys.exit(f"{path}: {entry} is not CR LF text")
PY
echo "$ZIP"
