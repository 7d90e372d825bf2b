#!/usr/bin/env bash
# The tool with a team's archive, run by with-postgres.sh: a station's file
# synced to the server, the server's passes read back, with the back end's
# module opened (and libpq loaded) for these commands only.
#   tool-on-postgres.sh PELORIN_DECODE CAPTURE
set -euo pipefail
tool=$1
capture=$2
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
export HOME=$folder XDG_DATA_HOME=$folder/data LC_ALL=C
unset PELORIN_ARCHIVE

"$tool" --archive "$folder/station.sqlite" --archive-add "$capture" >/dev/null
LD_DEBUG=libs "$tool" --archive "$folder/station.sqlite" --archive-sync "$PELORIN_TEST_POSTGRES" \
  >"$folder/sync.out" 2>"$folder/sync.err" || { cat "$folder/sync.out" "$folder/sync.err"; exit 1; }
if ! grep -q "calling init: .*libpq" "$folder/sync.err"; then
  echo "the sync did not load libpq from the module"
  exit 1
fi
local_passes=$("$tool" --archive "$folder/station.sqlite" --passes --json)
team_passes=$("$tool" --archive "$PELORIN_TEST_POSTGRES" --passes --json)
if [ -z "$local_passes" ] || [ "$local_passes" != "$team_passes" ]; then
  echo "the station's passes:"; echo "$local_passes"
  echo "the team's passes:"; echo "$team_passes"
  exit 1
fi

# Another station's receptions of the same frames, forgotten through the
# module again: the team's passes are the station's again; a station the
# archive does not know changes nothing and says so.
"$tool" --archive "$PELORIN_TEST_POSTGRES" --archive-add --station QB4DCLK "$capture" >/dev/null
if "$tool" --archive "$PELORIN_TEST_POSTGRES" --archive-forget QZ9NONE >"$folder/unknown.out" 2>"$folder/unknown.err"; then
  echo "an unknown station was forgotten"; exit 1
fi
grep -q "no reception of station QZ9NONE; nothing was changed" "$folder/unknown.err" ||
  { cat "$folder/unknown.err"; exit 1; }
"$tool" --archive "$PELORIN_TEST_POSTGRES" --archive-forget QB4DCLK >"$folder/forget.out" 2>&1 ||
  { cat "$folder/forget.out"; exit 1; }
grep -q ": forgot [1-9][0-9]* receptions of QB4DCLK; removed 0 frames and 0 records; moved the time of 0 records$" \
  "$folder/forget.out" || { cat "$folder/forget.out"; exit 1; }
team_passes=$("$tool" --archive "$PELORIN_TEST_POSTGRES" --passes --json)
if [ "$local_passes" != "$team_passes" ]; then
  echo "after forgetting, the team's passes:"; echo "$team_passes"
  exit 1
fi
