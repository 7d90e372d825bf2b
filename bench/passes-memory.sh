#!/usr/bin/env bash
# Peak memory of `--passes` over 100,000 records whose station has a name of
# 4000 characters: on the station's SQLite archive, and on a PostgreSQL 15
# server of the benchmark's own (made and removed by
# tests/archive/with-postgres.sh) that the archive is synced to. The whole
# tool's process, its maximum resident set as /usr/bin/time tells it.
# Usage: bench/passes-memory.sh [pelorin-decode]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
decode=$(realpath "${1:-build-bench/src/app/pelorin-decode}")
work=$(mktemp -d "${TMPDIR:-/tmp}/pelorin-passes-memory.XXXXXX")
trap 'rm -rf "$work"' EXIT
python3 "$here/make_capture.py" "$work/capture.kss" 100000
station=$(printf 'Q%.0s' $(seq 4000))
HOME=$work "$decode" --archive "$work/station.sqlite" --archive-add --station "$station" "$work/capture.kss" >/dev/null
HOME=$work /usr/bin/time -f "--passes on SQLite: %M KiB peak, %e s" \
  "$decode" --archive "$work/station.sqlite" --passes >/dev/null
# shellcheck disable=SC2016
HOME=$work "$here/../tests/archive/with-postgres.sh" bash -c '
  "$0" --archive "$1" --archive-sync "$PELORIN_TEST_POSTGRES" >/dev/null
  /usr/bin/time -f "--passes on PostgreSQL: %M KiB peak, %e s" \
    "$0" --archive "$PELORIN_TEST_POSTGRES" --passes >/dev/null' "$decode" "$work/station.sqlite"
