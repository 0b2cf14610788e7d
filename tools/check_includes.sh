#!/usr/bin/env bash
# Checks the includes of src/ against the module graph (ARCHITECTURE.md):
# each folder may include itself and the folders it may use, nothing else;
# outside platform/ a <header> must be one of the C++ (or C) standard
# library's, signal handling excepted, so that everything that talks to the
# operating system stays in platform/ (its posix/ and win/ files: <unistd.h>,
# <sys/...>, <windows.h> and the rest); <sqlite3.h> and <libpq-fe.h> are
# the logbook's two databases' alone; no include path climbs with "..";
# the decoder and its outputs (decoder/, output/) reach no header of the
# screen, the console, the terminal, the screen kit or CoreState, through
# any chain of includes: they tell what happens and a presenter shows it.
# Prints every include that breaks these and exits 1 when there is one.
# Usage: tools/check_includes.sh [SRC_DIR]
set -euo pipefail
SRC=${1:-$(cd "$(dirname "$0")/../src" && pwd)}

source "$(dirname "$0")/module_graph.sh"

# The standard library's headers, the ones every folder may include.
# Signals are the operating system's business: <csignal> and <signal.h> are
# left out on purpose.
STANDARD_HEADERS=(
  algorithm any array atomic barrier bit bitset charconv chrono compare complex concepts
  condition_variable coroutine deque exception execution expected filesystem format
  forward_list fstream functional future initializer_list iomanip ios iosfwd iostream istream
  iterator latch limits list locale map memory memory_resource mutex new numbers numeric
  optional ostream print queue random ranges ratio regex scoped_allocator semaphore set
  shared_mutex source_location span sstream stack stacktrace stdexcept stop_token streambuf
  string string_view syncstream system_error thread tuple type_traits typeindex typeinfo
  unordered_map unordered_set utility valarray variant vector version
  cassert cctype cerrno cfenv cfloat cinttypes climits clocale cmath csetjmp cstdarg cstddef
  cstdint cstdio cstdlib cstring ctime cuchar cwchar cwctype
  assert.h ctype.h errno.h fenv.h float.h inttypes.h limits.h locale.h math.h setjmp.h
  stdarg.h stddef.h stdint.h stdio.h stdlib.h string.h time.h uchar.h wchar.h wctype.h
)
# The one file that talks to SQLite, and the one that talks to PostgreSQL.
declare -A DATABASE_FILE_OF=([sqlite3.h]=logbook/sqlite_database.cpp [libpq-fe.h]=logbook/postgres_database.cpp)
declare -A IS_STANDARD=()
for header in "${STANDARD_HEADERS[@]}"; do IS_STANDARD[$header]=1; done

status=0
complain() {
  echo "$1"
  status=1
}

while IFS= read -r -d '' file; do
  rel=${file#"$SRC"/}
  folder=${rel%%/*}
  if [ -z "${MAY_USE[$folder]+set}" ]; then
    complain "$rel: folder '$folder' is not part of the module graph"
    continue
  fi
  while IFS= read -r line; do
    number=${line%%:*}
    text=${line#*:}
    if [[ $text =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*[\"\<]([^\"\>]*)[\"\>] ]] &&
      [[ /${BASH_REMATCH[1]}/ == */../* ]]; then
      complain "$rel:$number: an include path may not climb with \"..\": ${BASH_REMATCH[1]}"
      continue
    fi
    if [[ $text =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([^\"]+)\" ]]; then
      target=${BASH_REMATCH[1]}
      used=${target%%/*}
      if [ "$used" = "$target" ]; then
        complain "$rel:$number: \"$target\" names no folder"
      elif [[ " ${MAY_USE[$folder]} " != *" $used "* ]]; then
        complain "$rel:$number: $folder may not include $target"
      fi
    elif [[ $text =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\<([^\>]+)\> ]]; then
      header=${BASH_REMATCH[1]}
      if [ "${DATABASE_FILE_OF[$header]-}" = "$rel" ]; then
        continue
      elif [ "$folder" != platform ] && [ -z "${IS_STANDARD[$header]+set}" ]; then
        complain "$rel:$number: only platform may include <$header>"
      fi
    fi
  done < <(grep -n '^[[:space:]]*#[[:space:]]*include' "$file" || true)
done < <(find "$SRC" -type f \( -name '*.h' -o -name '*.cpp' \) -print0)

# The headers of the screen and of what draws on it, and the folders that
# must not reach them.
SCREEN_HEADERS=" platform/screen.h platform/console.h platform/terminal.h platform/terminal_common.h
  core/core_state.h core/screen_kit.h core/screen_failures.h core/line_transcript.h core/file_picker.h "
BLIND_FOLDERS=" decoder output "

# The project headers the file `$1` includes, directly.
includesOf() { sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$1"; }

# The project headers that `header` (a path below SRC) reaches through its
# includes, itself included, one per line.
declare -A REACHES=()
reachedBy() {
  local header=$1 next found
  if [ -z "${REACHES[$header]+set}" ]; then
    REACHES[$header]=$header  # a header that includes itself back ends here
    found=$header
    if [ -f "$SRC/$header" ]; then
      while IFS= read -r next; do found+=$'\n'$(reachedBy "$next"); done < <(includesOf "$SRC/$header")
    fi
    REACHES[$header]=$(sort -u <<<"$found")
  fi
  printf '%s\n' "${REACHES[$header]}"
}

while IFS= read -r -d '' file; do
  rel=${file#"$SRC"/}
  folder=${rel%%/*}
  [[ $BLIND_FOLDERS == *" $folder "* ]] || continue
  while IFS= read -r direct; do
    while IFS= read -r header; do
      if [[ $SCREEN_HEADERS == *" $header "* ]]; then
        complain "$rel: $folder may not reach the screen: $direct brings in $header"
      fi
    done < <(reachedBy "$direct")
  done < <(includesOf "$file")
done < <(find "$SRC" -type f \( -name '*.h' -o -name '*.cpp' \) -print0)

if [ $status -eq 0 ]; then echo "includes follow the module graph"; fi
exit $status
