#!/usr/bin/env bash
# Runs COMMAND... against a PostgreSQL server of its own: made in a temporary
# folder, listening only on a Unix socket there, with a database `pelorin`,
# its libpq URI in PELORIN_TEST_POSTGRES, and a database that asks for a
# password, in PELORIN_TEST_POSTGRES_LOCKED and PELORIN_TEST_POSTGRES_PASSWORD.
# The server is stopped and the folder removed however the command ends.
set -euo pipefail
if [ $# -eq 0 ]; then
  echo "usage: $0 COMMAND [ARGUMENT...]" >&2
  exit 2
fi
bin=${PELORIN_POSTGRES_BIN:-/usr/lib/postgresql/15/bin}
for tool in initdb pg_ctl pg_isready createdb; do
  if [ ! -x "$bin/$tool" ]; then
    echo "$0: $bin/$tool is missing (tools/install-deps.sh installs PostgreSQL 15)" >&2
    exit 1
  fi
done

folder=$(mktemp -d /tmp/pelorin-pg.XXXXXX)
data=$folder/data
# The server refuses to run as root: there it runs as the postgres user.
if [ "$(id -u)" -eq 0 ]; then
  user=postgres
  chown "$user" "$folder"
  as_server() { runuser -u "$user" -- "$@"; }
else
  user=$(id -un)
  as_server() { "$@"; }
fi

command_pid=""
stop() {
  local status=$?
  trap - EXIT INT TERM HUP
  [ -n "$command_pid" ] && kill "$command_pid" 2>/dev/null || true
  if [ -f "$data/postmaster.pid" ]; then
    as_server "$bin/pg_ctl" -D "$data" -m immediate -w stop >/dev/null 2>&1 || true
  fi
  rm -rf "$folder"
  exit "$status"
}
trap stop EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

as_server "$bin/initdb" -D "$data" -U "$user" -A trust -E UTF8 --locale=C.UTF-8 --no-sync >"$folder/initdb.log" 2>&1 ||
  { cat "$folder/initdb.log" >&2; exit 1; }
if ! as_server "$bin/pg_ctl" -D "$data" -l "$folder/server.log" -w -t 60 \
    -o "-c listen_addresses='' -c unix_socket_directories='$folder'" start >/dev/null; then
  cat "$folder/server.log" >&2
  exit 1
fi
for _ in $(seq 1 120); do
  "$bin/pg_isready" -q -h "$folder" -U "$user" && break
  sleep 0.5
done
"$bin/pg_isready" -q -h "$folder" -U "$user" || { echo "$0: the server did not accept connections" >&2; cat "$folder/server.log" >&2; exit 1; }
"$bin/createdb" -h "$folder" -U "$user" pelorin

# A second database for a user who must give a password (SCRAM), as a team
# server would have it.
password=$(head -c 18 /dev/urandom | base64 | tr -dc 'A-Za-z0-9')
"$bin/psql" -q -h "$folder" -U "$user" -d pelorin -c "CREATE ROLE pelorin_team LOGIN PASSWORD '$password'"
"$bin/createdb" -h "$folder" -U "$user" -O pelorin_team pelorin_team
hba=$data/pg_hba.conf
as_server sh -c "{ echo 'local pelorin_team pelorin_team scram-sha-256'; cat '$hba'; } > '$hba.new' && mv '$hba.new' '$hba'"
as_server "$bin/pg_ctl" -D "$data" reload >/dev/null

export PELORIN_TEST_POSTGRES="postgresql:///pelorin?host=$folder&user=$user"
export PELORIN_TEST_POSTGRES_LOCKED="postgresql:///pelorin_team?host=$folder&user=pelorin_team"
export PELORIN_TEST_POSTGRES_PASSWORD=$password
# In the background, so that a signal stops the server at once.
"$@" &
command_pid=$!
set +e
wait "$command_pid"
status=$?
set -e
command_pid=""
exit "$status"
