#!/usr/bin/env bash
# An archive of version 1 with 1,016,000 telemetry frames (1000 full
# blocks) brought up to the newest version by `pelorin-decode
# --archive-upgrade`: its time and peak memory. The version-1 archive is
# one made by this tool with the later steps taken back; its blocks of
# values hold random doubles, version 1's plain form, which the upgrade
# compresses (random ones are the most work: none repeat).
# Usage: bench/migrate-million.sh [pelorin-decode]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
decode=$(realpath "${1:-build/src/app/pelorin-decode}")
work=$(mktemp -d "${TMPDIR:-/tmp}/pelorin-migrate.XXXXXX")
trap 'rm -rf "$work"' EXIT
export HOME=$work
frames=1016000
python3 "$here/make_capture.py" "$work/million.kss" "$frames"
archive=$work/a.sqlite
"$decode" --archive "$archive" --archive-add "$work/million.kss" >/dev/null
rm "$work/million.kss"
sqlite3 "$archive" "DROP TABLE staged_records; DROP INDEX frames_by_time; DROP TABLE peer_cursors;
                    ALTER TABLE archive_state DROP COLUMN archive_id;
                    UPDATE channel_blocks SET vals = randomblob(8 * 1016);
                    UPDATE archive_schema SET version = 1; PRAGMA wal_checkpoint(TRUNCATE);" >/dev/null
echo "version 1: $(du -m "$archive" | cut -f1) MB, $(sqlite3 "$archive" "SELECT count(*) FROM frames") frames"
sync
/usr/bin/time -f "%e %M" -o "$work/time" "$decode" --archive "$archive" --archive-upgrade
read -r seconds kib <"$work/time"
echo "upgraded in $seconds s: $(echo "$frames / $seconds" | bc) frames/s; peak memory $((kib / 1024)) MiB"
echo "version 3: $(du -m "$archive" | cut -f1) MB"
