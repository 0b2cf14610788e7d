#!/usr/bin/env bash
# Runs a command beside a PostgreSQL server of its own, made for it and
# removed after it: `make test-pg`, CI and the logbook's benchmark use it.
# The server listens on 127.0.0.1 (the first free port from 55432) with
# scram-sha-256 and on a Unix socket in its private folder with trust. The
# command gets a role without privileges beyond its own database:
#   TORVIX_TEST_PG          postgresql://torvix_test@127.0.0.1:PORT/torvix_test
#   TORVIX_TEST_PG_SOCKET   postgresql:///torvix_test?host=DIR&port=PORT&user=torvix_test
#   PGPASSFILE              DIR/pgpass, the role's random password (mode 0600)
# Run as root, the server runs as "nobody" (initdb and postgres refuse root).
# The server is stopped and its folder removed however the script ends; the
# exit status is the command's.
# Usage: tools/with_test_postgres.sh CMD [ARGS...]
set -eu

if [ $# -eq 0 ]; then
  echo "usage: tools/with_test_postgres.sh CMD [ARGS...]" >&2
  exit 2
fi
say() { echo "with_test_postgres: $*" >&2; }

# The newest installed server, else one on PATH.
server_bin() {
  local dir
  for dir in $(printf '%s\n' /usr/lib/postgresql/*/bin | sort -V -r); do
    if [ -x "$dir/initdb" ] && [ -x "$dir/pg_ctl" ]; then echo "$dir"; return 0; fi
  done
  if command -v initdb >/dev/null 2>&1 && command -v pg_ctl >/dev/null 2>&1; then
    dirname "$(command -v initdb)"
    return 0
  fi
  return 1
}
if ! BIN=$(server_bin); then
  say "no PostgreSQL server found (initdb and pg_ctl, under /usr/lib/postgresql/*/bin or on PATH);"
  say "on Debian: apt-get install postgresql"
  exit 1
fi
# The client programs of the same version when they sit beside it.
client() {
  if [ -x "$BIN/$1" ]; then echo "$BIN/$1"; else command -v "$1"; fi
}
PSQL=$(client psql) || { say "psql not found"; exit 1; }
PG_ISREADY=$(client pg_isready) || { say "pg_isready not found"; exit 1; }

DIR=$(mktemp -d "${TMPDIR:-/tmp}/torvix-pg-XXXXXX")
DATA="$DIR/data"
SERVER_LOG="$DIR/server.log"
started=0
cleanup() {
  local status=$?
  if [ "$started" -eq 1 ]; then
    as_server "$BIN/pg_ctl" stop -D "$DATA" -m immediate -w >/dev/null 2>&1 || true
  fi
  rm -rf "$DIR"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

# The server's programs run as the folder's owner, from inside the folder
# (a working directory the owner cannot read makes them complain).
if [ "$(id -u)" -eq 0 ]; then
  chown "$(id -u nobody):$(id -g nobody)" "$DIR"
  if command -v setpriv >/dev/null 2>&1; then
    as_server() {
      (cd "$DIR" && setpriv --reuid="$(id -u nobody)" --regid="$(id -g nobody)" --clear-groups -- "$@")
    }
  else
    as_server() { (cd "$DIR" && runuser -u nobody -- "$@"); }
  fi
else
  as_server() { (cd "$DIR" && "$@"); }
fi

if ! as_server "$BIN/initdb" -D "$DATA" -U postgres -A trust -E UTF8 --locale=C -N \
    >"$DIR/initdb.log" 2>&1; then
  say "initdb failed:"
  cat "$DIR/initdb.log" >&2
  exit 1
fi
# Trust on the socket, which only the folder's owner (and root) can reach;
# a password over TCP.
cat >"$DATA/pg_hba.conf" <<'EOF'
local all all trust
host all all 127.0.0.1/32 scram-sha-256
EOF
echo "include = 'torvix.conf'" >>"$DATA/postgresql.conf"

# The first port from 55432 that no other server holds. ctest runs many
# tests at once, each with connections of its own.
start_server() {
  local port
  for port in $(seq 55432 55531); do
    cat >"$DATA/torvix.conf" <<EOF
listen_addresses = '127.0.0.1'
port = $port
unix_socket_directories = '$DIR'
max_connections = 200
EOF
    # Made by the server's user, who writes it.
    rm -f "$SERVER_LOG"
    if as_server "$BIN/pg_ctl" start -D "$DATA" -l "$SERVER_LOG" -w -t 120 >"$DIR/pg_ctl.log" 2>&1; then
      PORT=$port
      started=1
      return 0
    fi
    grep -q 'could not bind' "$SERVER_LOG" || break
  done
  say "the server did not start:"
  cat "$DIR/pg_ctl.log" "$SERVER_LOG" >&2 2>/dev/null || true
  return 1
}
start_server || exit 1

# pg_ctl waits for the server itself; this is the answer over TCP.
tries=600
until "$PG_ISREADY" -q -h 127.0.0.1 -p "$PORT" -t 1; do
  tries=$((tries - 1))
  if [ "$tries" -eq 0 ]; then
    say "the server does not answer on 127.0.0.1:$PORT"
    exit 1
  fi
  sleep 0.1
done

PASSWORD=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
# It makes schemas in its own database, and as any role may end its own
# backends (pg_terminate_backend).
"$PSQL" -X -q -v ON_ERROR_STOP=1 -h "$DIR" -p "$PORT" -U postgres -d postgres >/dev/null <<EOF
CREATE ROLE torvix_test LOGIN NOSUPERUSER NOCREATEDB NOCREATEROLE PASSWORD '$PASSWORD';
CREATE DATABASE torvix_test OWNER torvix_test;
EOF
(umask 077 && echo "127.0.0.1:$PORT:torvix_test:torvix_test:$PASSWORD" >"$DIR/pgpass")

export TORVIX_TEST_PG="postgresql://torvix_test@127.0.0.1:$PORT/torvix_test"
export TORVIX_TEST_PG_SOCKET="postgresql:///torvix_test?host=$DIR&port=$PORT&user=torvix_test"
export PGPASSFILE="$DIR/pgpass"
status=0
"$@" || status=$?
exit "$status"
