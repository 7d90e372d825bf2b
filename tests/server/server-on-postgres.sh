#!/usr/bin/env bash
# pelorin-server on a team's PostgreSQL archive, run by with-postgres.sh:
# a database server stopped during uploads is answered 503, never 2xx, and
# used again once it is back; two servers on one archive take the same
# frames from stations at once and keep each frame once.
#   server-on-postgres.sh PELORIN_SERVER
set -euo pipefail
server=$1
folder=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$folder"
}
trap cleanup EXIT
export HOME=$folder LC_ALL=C
unset PELORIN_ARCHIVE
fail() { echo "server on PostgreSQL: $*" >&2; for log in "$folder"/*.log; do echo "== $log"; cat "$log"; done >&2; exit 1; }

# The database server with-postgres.sh made: its folder is the URI's host.
pg_folder=${PELORIN_TEST_POSTGRES#*host=}
pg_folder=${pg_folder%%&*}
bin=${PELORIN_POSTGRES_BIN:-/usr/lib/postgresql/15/bin}
as_server() { if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi; }
stop_database() { as_server "$bin/pg_ctl" -D "$pg_folder/data" -m fast -w stop >/dev/null; }
start_database() {
  as_server "$bin/pg_ctl" -D "$pg_folder/data" -l "$pg_folder/server.log" -w -t 60 \
    -o "-c listen_addresses='' -c unix_socket_directories='$pg_folder'" start >/dev/null
}

# Starts a server on a free port; its port in $port.
start_server() {
  local log=$folder/$1.log
  "$server" --archive "$PELORIN_TEST_POSTGRES" --listen 127.0.0.1:0 2>"$log" &
  pids+=($!)
  for _ in $(seq 500); do
    port=$(grep -o 'listening on 127.0.0.1:[0-9]*' "$log" | cut -d: -f2 || true)
    [ -n "$port" ] && return 0
    sleep 0.02
  done
  fail "$1 did not start"
}

# Telemetry frame number N from the addresses on, in hex: CQ, PELOR, the
# control and protocol bytes, N in 4 bytes, then 96 bytes of zeros.
frame_head=$(python3 -c "
def address(call, last):
    return bytes(ord(c) << 1 for c in call.ljust(6)) + bytes([0x61 if last else 0x60])
print((address('CQ', False) + address('PELOR', True) + bytes([3, 0xF0])).hex())")
frame_tail=$(printf '%0192d' 0)
frame() { printf '%s%08x%s' "$frame_head" "$1" "$frame_tail"; }
upload() {  # PORT N STATION -> status
  curl -s -o /dev/null -w '%{http_code}' --max-time 30 \
    -d "source=$3&timestamp=2026-04-21T10:20:30Z&frame=$(frame "$2")" "http://127.0.0.1:$1/api/telemetry/"
}
frames_kept() {
  "$bin/psql" -qtA "$PELORIN_TEST_POSTGRES" -c "SELECT count(*) || ' ' || (SELECT count(*) FROM receptions) FROM frames"
}

start_server first
first=$port
[ "$(upload "$first" 1 QA1XYZ)" = 201 ] || fail "the first upload was not 201"

stop_database
status=$(upload "$first" 2 QA1XYZ)
[ "$status" = 503 ] || fail "an upload with the database stopped was answered $status, not 503"
health=$(curl -s -o /dev/null -w '%{http_code}' "http://127.0.0.1:$first/api/health")
[ "$health" = 503 ] || fail "health with the database stopped was $health, not 503"
start_database
status=$(upload "$first" 2 QA1XYZ)
[ "$status" = 201 ] || fail "an upload once the database was back was answered $status, not 201"

# Two servers, four stations each sending the same 25 frames to both.
start_server second
second=$port
for station in QA1XYZ QK3WN QA0DLO QH2BNR; do
  for target in "$first" "$second"; do
    ( for n in $(seq 100 124); do
        status=$(upload "$target" "$n" "$station")
        case $status in 200|201) ;; *) echo "station $station got $status" >"$folder/refused-$station-$target";; esac
      done ) &
  done
done
wait_for_stations() { for job in $(jobs -p); do case " ${pids[*]} " in *" $job "*) ;; *) wait "$job";; esac; done; }
wait_for_stations
! ls "$folder"/refused-* >/dev/null 2>&1 || fail "uploads were refused: $(cat "$folder"/refused-*)"
kept=$(frames_kept)
[ "$kept" = "27 102" ] || fail "the archive holds '$kept' (frames receptions), not '27 102'"

# SIGTERM ends each server with status 0.
for pid in "${pids[@]}"; do
  kill -TERM "$pid"
  wait "$pid" || fail "a server ended with status $? on SIGTERM"
done
pids=()
echo "server on PostgreSQL: 503 while the database was away, then 201; two servers kept each frame once"
