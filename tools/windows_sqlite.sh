#!/usr/bin/env bash
# SQLite for the Windows build, made once in OUT_DIR and reused after:
# Debian's own source package sqlite3, of the very version the Linux build
# links (libsqlite3-dev), fetched through a private source list so that the
# machine's apt setup is never changed; its amalgamation made natively
# (configure, make sqlite3.c); then sqlite3.c compiled with MinGW-w64 with
# the options of Debian's debian/rules, so that both builds' SQLite write
# the same bytes. Leaves OUT_DIR/sqlite3.h and OUT_DIR/libsqlite3.a.
# Needs apt-get, dpkg-dev (dpkg-source), tcl (tclsh), gcc, make and
# x86_64-w64-mingw32-gcc-posix; says which is missing.
# Usage: tools/windows_sqlite.sh OUT_DIR
set -euo pipefail
OUT=$1
mkdir -p "$OUT"
OUT=$(cd "$OUT" && pwd)
CC_WIN=${TORVIX_MINGW_CC:-x86_64-w64-mingw32-gcc-posix}
AR_WIN=${TORVIX_MINGW_AR:-x86_64-w64-mingw32-ar}

fail() {
  echo "windows_sqlite.sh: $*" >&2
  exit 1
}

# The Linux build's SQLite: the package's version and the upstream one.
version=$(dpkg-query -W -f='${Version}' libsqlite3-dev 2>/dev/null) ||
  fail "libsqlite3-dev is not installed: the Windows build uses the same SQLite version (apt-get install libsqlite3-dev)"
upstream=$(sed -n 's/^#define SQLITE_VERSION *"\([0-9.]*\)".*/\1/p' /usr/include/sqlite3.h)
[ -n "$upstream" ] || fail "no SQLITE_VERSION in /usr/include/sqlite3.h"

if [ -f "$OUT/libsqlite3.a" ] && [ "$(cat "$OUT/VERSION" 2>/dev/null)" = "$version" ]; then
  exit 0
fi

missing=()
command -v dpkg-source >/dev/null || missing+=(dpkg-dev)
command -v tclsh >/dev/null || missing+=(tcl)
command -v make >/dev/null || missing+=(make)
command -v gcc >/dev/null || missing+=(gcc)
command -v "$CC_WIN" >/dev/null || missing+=(gcc-mingw-w64-x86-64-posix)
[ ${#missing[@]} -eq 0 ] || fail "needs ${missing[*]} to build SQLite for Windows (apt-get install ${missing[*]})"

echo "windows_sqlite.sh: building SQLite $upstream (Debian $version) for Windows in $OUT" >&2
WORK="$OUT/work"
rm -rf "$WORK"
mkdir -p "$WORK/lists/partial" "$WORK/cache/archives/partial" "$WORK/parts" "$WORK/src" "$WORK/build"

# A deb-src entry for each Debian archive and suite the machine's own
# sources name (one-line .list files and deb822 .sources files alike).
{
  for list in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$list" ] && sed -n 's/^deb \(.*\)/deb-src \1/p' "$list"
  done
  for sources in /etc/apt/sources.list.d/*.sources; do
    [ -f "$sources" ] || continue
    awk '
      function flush() { if (uris != "" && suites != "") { n = split(suites, s, " "); for (i = 1; i <= n; i++) print "deb-src " signed uris " " s[i] " " components }; uris = ""; suites = ""; components = ""; signed = "" }
      /^[[:space:]]*$/ { flush(); next }
      /^Types:/ { if ($0 !~ /deb( |$)/) skip = 1; else skip = 0 }
      /^URIs:/ { if (!skip) { sub(/^URIs:[[:space:]]*/, ""); uris = $0 } }
      /^Suites:/ { if (!skip) { sub(/^Suites:[[:space:]]*/, ""); suites = $0 } }
      /^Components:/ { if (!skip) { sub(/^Components:[[:space:]]*/, ""); components = $0 } }
      /^Signed-By:/ { if (!skip) { sub(/^Signed-By:[[:space:]]*/, ""); signed = "[signed-by=" $0 "] " } }
      END { flush() }' "$sources"
  done
} | grep -E '/debian(-security)?/?( |$)' | sort -u >"$WORK/sources.list" || true
[ -s "$WORK/sources.list" ] || fail "the machine's apt sources name no Debian archive to fetch the sqlite3 source package from"

apt_private=(-o "Dir::Etc::SourceList=$WORK/sources.list" -o "Dir::Etc::SourceParts=$WORK/parts"
  -o "Dir::State::Lists=$WORK/lists" -o "Dir::Cache=$WORK/cache" -o "APT::Sandbox::User=root")
apt-get -qq "${apt_private[@]}" update >"$WORK/update.log" 2>&1 ||
  fail "apt-get update of the private source list failed: $(tail -3 "$WORK/update.log")"
(cd "$WORK/src" && apt-get -qq "${apt_private[@]}" source "sqlite3=$version" >"$WORK/source.log" 2>&1) ||
  fail "apt-get source sqlite3=$version failed: $(tail -3 "$WORK/source.log")"
tree=$(find "$WORK/src" -mindepth 1 -maxdepth 1 -type d -name 'sqlite3-*' | head -1)
[ -n "$tree" ] || fail "the source package unpacked no sqlite3 tree"
[ "$(cat "$tree/VERSION")" = "$upstream" ] ||
  fail "the source is SQLite $(cat "$tree/VERSION"), the Linux build links $upstream"

(cd "$WORK/build" && "$tree/configure" >configure.log 2>&1 && make sqlite3.c >make.log 2>&1) ||
  fail "the amalgamation could not be made: see $WORK/build/configure.log and make.log"

# Debian's compile options: the -D, -O and -f flags of debian/rules' CFLAGS.
flags=$(sed -n '/^export CFLAGS += /,/^[^[:space:]]/p' "$tree/debian/rules" | sed 's/^export CFLAGS += //' |
  tr '\\\n\t' '   ' | grep -oE -- '-(D|O|f)[^ ]*' | tr '\n' ' ')
case " $flags " in *" -DSQLITE_SECURE_DELETE "*) ;; *) fail "no SQLITE_SECURE_DELETE among debian/rules' options: $flags" ;; esac
# shellcheck disable=SC2086  # the flags are words
"$CC_WIN" $flags -c "$WORK/build/sqlite3.c" -o "$WORK/build/sqlite3.o"
rm -f "$OUT/libsqlite3.a"
"$AR_WIN" rcs "$OUT/libsqlite3.a" "$WORK/build/sqlite3.o"
cp "$WORK/build/sqlite3.h" "$OUT/sqlite3.h"
echo "$flags" >"$OUT/FLAGS"
echo "$version" >"$OUT/VERSION"
rm -rf "$WORK"
