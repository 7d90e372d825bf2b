#!/usr/bin/env bash
# `--passes`, and the frames of one pass read by time as the window opens
# one, over an archive of 5004 passes of 40 records (15 s apart, every 96
# minutes): on the tables of version 1 (no time index on the frames), then
# after `--archive-upgrade`. The version-1 tables are the newest with the
# later steps taken back. Each time is the best of 5 runs of the whole tool, or of
# the query in sqlite3; the query plans are printed.
# Usage: bench/passes-time-index.sh [pelorin-decode]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
decode=$(realpath "${1:-build/src/app/pelorin-decode}")
work=$(mktemp -d "${TMPDIR:-/tmp}/pelorin-passes-index.XXXXXX")
trap 'rm -rf "$work"' EXIT
export HOME=$work
python3 "$here/make_capture.py" "$work/plain.kss" 200152
python3 - "$work/plain.kss" "$work/passes.kss" <<'PY'
import datetime, sys
parts = [p for p in open(sys.argv[1], 'rb').read().split(b'\xc0') if p]
start = datetime.datetime(2026, 4, 21, 10, 30)
out = []
for k in range(0, len(parts), 2):
    n = k // 2
    when = start + datetime.timedelta(minutes=96 * (n // 40), seconds=15 * (n % 40))
    out.append(b'\xc0\x09' + when.strftime('%Y-%m-%d %H:%M:%S').encode() + b'\xc0\xc0' + parts[k + 1] + b'\xc0')
open(sys.argv[2], 'wb').write(b''.join(out))
PY
archive=$work/a.sqlite
"$decode" --archive "$archive" --archive-add "$work/passes.kss" >/dev/null
# 200,152 records fill 197 blocks: none is left staged, as version 1 had
# none; the values are version 1's plain doubles (zero), which the upgrade
# compresses.
sqlite3 "$archive" "DROP INDEX frames_by_time; DROP TABLE peer_cursors; ALTER TABLE archive_state DROP COLUMN archive_id;
                    DROP TABLE staged_records; UPDATE channel_blocks SET vals = zeroblob(8 * 1016);
                    UPDATE archive_schema SET version = 1"
pass="SELECT f.id, f.bytes, f.telemetry, f.record, r.time_ms, s.name, o.kind, o.name FROM frames f
  JOIN receptions r ON r.frame = f.id JOIN stations s ON s.id = r.station JOIN origins o ON o.id = r.origin
  WHERE f.time_ms BETWEEN 1800000000000 AND 1800000600000 ORDER BY f.time_ms, f.id, r.time_ms, r.seq"
best() {
  local best=999999
  for _ in 1 2 3 4 5; do
    local start end
    start=$(date +%s%N); "$@" >/dev/null; end=$(date +%s%N)
    best=$(( (end - start) / 1000000 < best ? (end - start) / 1000000 : best ))
  done
  echo "$best ms"
}
measure() {
  echo "$1: --passes $(best "$decode" --archive "$archive" --passes), one pass's frames by time $(best sqlite3 "$archive" "$pass")"
  sqlite3 "$archive" "EXPLAIN QUERY PLAN $pass"
}
measure "version 1"
"$decode" --archive "$archive" --archive-upgrade >/dev/null 2>&1
measure "upgraded"
echo "load: $(uptime)"
