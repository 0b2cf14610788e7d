#!/usr/bin/env bash
# `make package` gives a .deb holding the programs, their manual pages
# (compressed without a name or time stamp, each with EXAMPLES and naming the
# others under SEE ALSO, none rendering a stray ", ,"), a machine-readable copyright file and a changelog, with the
# libraries they link as its dependencies, a description naming every
# program, the programs hardened; lintian, where installed, finds no error
# and no unhardened program in it.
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
PROGRAMS=(torvix torvix-decode torvix-report torvix-sim torvix-log)
DOC=./usr/share/doc/torvix
paths=("$DOC/copyright" "$DOC/changelog.gz")
for program in "${PROGRAMS[@]}"; do paths+=("./usr/bin/$program" "./usr/share/man/man1/$program.1.gz"); done
for path in "${paths[@]}"; do
  printf '%s\n' "$contents" | awk '{print $NF}' | grep -qx -- "$path" || fail "$path is not in the package"
done
dpkg-deb -x "$deb" "$OUT/root" || fail "dpkg-deb cannot unpack $deb"
for gz in "$OUT"/root/usr/share/man/man1/*.gz "$OUT/root/$DOC/changelog.gz"; do
  # gzip -9n: no name (flags, byte 3), no time stamp (bytes 4-7), maximum
  # compression (byte 8 is 2).
  [ "$(od -An -tx1 -j3 -N6 "$gz" | tr -d ' \n')" = 000000000002 ] || fail "$gz is not compressed with gzip -9n"
done
grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' "$OUT/root/$DOC/copyright" &&
  grep -q '^License: ' "$OUT/root/$DOC/copyright" || fail "the copyright file is not in the machine-readable format"
zcat "$OUT/root/$DOC/changelog.gz" | head -1 | grep -q "^torvix ($(dpkg-deb -f "$deb" Version)) " ||
  fail "the changelog's latest entry is not of version $(dpkg-deb -f "$deb" Version)"
for program in "${PROGRAMS[@]}"; do
  page="$OUT/root/usr/share/man/man1/$program.1.gz"
  zcat "$page" | grep -q '^\.SH EXAMPLES' || fail "$program(1) has no EXAMPLES"
  # Two marks of punctuation in a row are a macro's text gone astray.
  if command -v groff >/dev/null 2>&1; then
    ! zcat "$page" | groff -man -Tascii -P-cbou 2>/dev/null | grep -n ', ,' ||
      fail "$program(1) renders \", ,\""
  fi
  see_also=$(zcat "$page" | sed -n '/^\.SH SEE ALSO/,/^\.SH/p')
  for other in "${PROGRAMS[@]}"; do
    [ "$other" = "$program" ] && continue
    printf '%s\n' "$see_also" | grep -qx "\.BR $other (1),\?" || fail "$program(1) does not name $other(1) under SEE ALSO"
  done
done
[ "$(dpkg-deb -f "$deb" Package)" = torvix ] || fail "the package is not named torvix"
description=$(dpkg-deb -f "$deb" Description)
for program in "${PROGRAMS[@]}"; do
  printf '%s\n' "$description" | grep -qw -- "$program" || fail "the description does not name $program"
done
# Hardened as Debian's own programs: every symbol bound at start.
if command -v readelf >/dev/null 2>&1; then
  for program in "${PROGRAMS[@]}"; do
    readelf -d "$OUT/root/usr/bin/$program" | grep -q 'BIND_NOW\|FLAGS.*NOW' ||
      fail "$program is not linked with -z now"
  done
fi
dpkg-deb -f "$deb" Depends | grep -q 'libncursesw\|libtinfo' || fail "no curses library among the dependencies: $(dpkg-deb -f "$deb" Depends)"
if command -v lintian >/dev/null 2>&1; then
  lintian --tag-display-limit 0 "$deb" >"$OUT/lintian.txt" 2>&1
  ! grep -q '^E: ' "$OUT/lintian.txt" || { cat "$OUT/lintian.txt"; fail "lintian finds errors in the package"; }
  # A sanitizer or debug build checks its memory its own way, without
  # the checked functions of an optimised build.
  hardening='hardening-'
  cache() { sed -n "s/^$1:[A-Z]*=//p" "$BUILD/CMakeCache.txt"; }
  if [ "$(cache TORVIX_SANITIZE)" = ON ] || [ "$(cache TORVIX_TSAN)" = ON ] ||
     ! [[ $(cache CMAKE_BUILD_TYPE) =~ ^(Release|RelWithDebInfo|MinSizeRel)$ ]]; then
    hardening='hardening-no-\(bindnow\|relro\|pie\)'
  fi
  ! grep -q "$hardening" "$OUT/lintian.txt" || { cat "$OUT/lintian.txt"; fail "lintian finds the programs unhardened"; }
else
  echo "lintian is not installed: the package's lint skipped"
fi
echo "PASS"
