#!/usr/bin/env bash
# A station's SQLite archive of 1,000,000 frames synced to an empty team
# archive on a PostgreSQL 15 server of the benchmark's own (made and removed
# by tests/archive/with-postgres.sh), timed whole: the tool's process from
# start to end. Also times the station's own add of the capture.
# Usage: bench/archive-sync.sh [pelorin-decode]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
decode=$(realpath "${1:-build-bench/src/app/pelorin-decode}")
work=${TMPDIR:-/tmp}/pelorin-archive-sync
mkdir -p "$work"
capture=$work/telemetry-million.kss
[ -f "$capture" ] || python3 "$here/make_capture.py" "$capture" 1000000
rm -f "$work"/station.sqlite*
/usr/bin/time -f "--archive-add of 1,000,000 frames to an empty SQLite archive: %e s" \
  "$decode" --archive "$work/station.sqlite" --archive-add --station QK3WN "$capture"
# shellcheck disable=SC2016
"$here/../tests/archive/with-postgres.sh" bash -c '
  /usr/bin/time -f "--archive-sync of 1,000,000 frames to an empty PostgreSQL archive: %e s" \
    "$0" --archive "$1" --archive-sync "$PELORIN_TEST_POSTGRES"' "$decode" "$work/station.sqlite"
