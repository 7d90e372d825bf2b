#!/usr/bin/env bash
# A team's archive of version 1 on PostgreSQL, run by with-postgres.sh: read
# as it is, upgraded once by two processes at once, and a station's sync
# with it remade at the same address sending everything again.
#   migrate-on-postgres.sh PELORIN_DECODE MAKE_CAPTURE OTHER_CAPTURE
set -euo pipefail
tool=$1
make_capture=$2
other=$3
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
export HOME=$folder XDG_DATA_HOME=$folder/data LC_ALL=C
unset PELORIN_ARCHIVE
psql="${PELORIN_POSTGRES_BIN:-/usr/lib/postgresql/15/bin}/psql"
team=$PELORIN_TEST_POSTGRES
station=$folder/station.sqlite
fail() { echo "$*"; exit 1; }
sql() { "$psql" -qtA -d "$team" -c "$1"; }

# Exactly one block of records: all of them in the block's rows, none
# staged, as version 1 kept them.
capture=$folder/block.kss
python3 "$make_capture" "$capture" 1016
"$tool" --archive "$station" --archive-add --station N0CALL "$capture" >/dev/null
"$tool" --archive "$station" --archive-sync "$team" >/dev/null
passes=$("$tool" --archive "$team" --passes --json)
# The steps of versions 2 and 3 taken back: the tables as version 1 left them.
[ "$(sql "SELECT count(*) FROM staged_records")" = 0 ] || fail "records left staged"
sql "DROP INDEX frames_by_time; DROP TABLE peer_cursors; ALTER TABLE archive_state DROP COLUMN archive_id;
     DROP TABLE staged_records; UPDATE archive_schema SET version = 1"
[ "$("$tool" --archive "$team" --passes --json)" = "$passes" ] || fail "version 1 does not read as before"

for n in 1 2; do "$tool" --archive "$team" --archive-upgrade >"$folder/out$n" 2>"$folder/err$n" & done
wait
upgrading=$(cat "$folder/err1" "$folder/err2" | grep -c "upgrading the archive .* from version 1 to version 3" || true)
[ "$upgrading" = 1 ] || fail "upgraded $upgrading times: $(cat "$folder"/err* "$folder"/out*)"
grep -q ": upgraded to version 3" "$folder/out1" "$folder/out2" || fail "no upgrade told: $(cat "$folder"/out*)"
grep -q ": at version 3 already" "$folder/out1" "$folder/out2" || fail "the second found no version 3: $(cat "$folder"/out*)"
[ "$(sql "SELECT count(*), max(version) FROM archive_schema")" = "1|3" ] || fail "versions: $(sql "SELECT * FROM archive_schema")"
[ "$(sql "SELECT length(archive_id) FROM archive_state")" = 32 ] || fail "no archive id"
[ "$(sql "SELECT count(*) FROM pg_indexes WHERE indexname = 'frames_by_time'")" = 1 ] || fail "no time index"
[ "$("$tool" --archive "$team" --passes --json)" = "$passes" ] || fail "version 3 does not read as before"

# The team's archive remade with other frames: the station's sync sends its own again.
"$tool" --archive "$station" --archive-sync "$team" --both-ways >/dev/null 2>&1 || fail "sync before the remake"
sql "DROP SCHEMA public CASCADE; CREATE SCHEMA public"
"$tool" --archive "$folder/other.sqlite" --archive-add --station QA1XYZ "$other" >/dev/null
"$tool" --archive "$folder/other.sqlite" --archive-sync "$team" >/dev/null
"$tool" --archive "$station" --archive-sync "$team" --both-ways >"$folder/sync.out" 2>"$folder/sync.err" ||
  fail "sync: $(cat "$folder/sync.err")"
grep -q "made anew): syncing it from the start" "$folder/sync.err" || fail "the remake was not told: $(cat "$folder/sync.err")"
station_passes=$("$tool" --archive "$station" --passes --json)
team_passes=$("$tool" --archive "$team" --passes --json)
[ "$station_passes" = "$team_passes" ] || fail "the station's passes: $station_passes; the team's: $team_passes"
records=$(sql "SELECT count(*) FROM frames WHERE record IS NOT NULL")
[ "$records" = "$(sqlite3 "$station" "SELECT count(*) FROM frames WHERE record IS NOT NULL")" ] && [ "$records" -gt 120 ] ||
  fail "the team has $records records"
