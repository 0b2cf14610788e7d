#!/usr/bin/env bash
# `make package` gives a .deb holding the three programs and their manual
# pages, with the libraries they link as its dependencies.
# Usage: deb_test.sh BUILD_DIR
set -u
BUILD=$(cd "$1" && pwd)
for tool in cpack dpkg-deb; do
  command -v "$tool" >/dev/null 2>&1 || { echo "$tool is not installed: package test skipped"; exit 0; }
done
OUT=$(mktemp -d)
trap 'rm -rf "$OUT"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

(cd "$BUILD" && cpack -G DEB -B "$OUT" >"$OUT/cpack.log" 2>&1) || { cat "$OUT/cpack.log"; fail "cpack failed"; }
deb=$(ls "$OUT"/*.deb 2>/dev/null | head -1)
[ -n "$deb" ] || fail "no .deb made"
contents=$(dpkg-deb -c "$deb") || fail "dpkg-deb cannot read $deb"
for path in ./usr/bin/torvix ./usr/bin/torvix-decode ./usr/bin/torvix-report ./usr/bin/torvix-sim \
            ./usr/share/man/man1/torvix.1 ./usr/share/man/man1/torvix-decode.1 ./usr/share/man/man1/torvix-report.1 \
            ./usr/share/man/man1/torvix-sim.1; do
  printf '%s\n' "$contents" | awk '{print $NF}' | grep -qx -- "$path" || fail "$path is not in the package"
done
[ "$(dpkg-deb -f "$deb" Package)" = torvix ] || fail "the package is not named torvix"
dpkg-deb -f "$deb" Depends | grep -q 'libncursesw\|libtinfo' || fail "no curses library among the dependencies: $(dpkg-deb -f "$deb" Depends)"
echo "PASS"
