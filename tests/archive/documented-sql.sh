#!/usr/bin/env bash
# The documented examples of reading the archive with sqlite3 and psql (the
# README's section "Reading the archive with other tools" and the archive's
# man page), run against archives that pelorin-decode made from the samples,
# one SQLite file and one PostgreSQL database (run under with-postgres.sh):
# each example runs as written; each query gives the same rows on both; the
# stations' counts are the receptions the adds reported; the passes are
# those that pelorin-decode --passes lists.
# Usage: documented-sql.sh PELORIN-DECODE SAMPLES-FOLDER README MAN-PAGE
set -euo pipefail
decode=$1
samples=$2
readme=$3
man_page=$4
: "${PELORIN_TEST_POSTGRES:?run under with-postgres.sh}"
psql_bin=${PELORIN_POSTGRES_BIN:-/usr/lib/postgresql/15/bin}/psql
work=$(mktemp -d /tmp/pelorin-documented-sql.XXXXXX)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home
mkdir "$HOME"
cd "$work"
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# The lines shown as code: the README section's indented lines, and the man
# page's lines with troff's escaped hyphens as typed.
{
  awk '/^### Reading the archive with other tools/ { on = 1; next }
       on && /^#/ { on = 0 }
       on && /^    / { print substr($0, 5) }' "$readme"
  sed 's/\\-/-/g' "$man_page"
} >shown-code.txt
# Each example a command reading SQL up to the line SQL.
awk '!inside && /<<.SQL.$/ { n++; inside = 1; print > ("example-" n ".sh"); next }
     inside { print >> ("example-" n ".sh")
              if ($0 == "SQL") inside = 0
              else print >> ("example-" n ".sql") }
     END { print n + 0 > "examples" }' shown-code.txt
examples=$(cat examples)
readme_examples=$(grep -c "<<'SQL'" <(awk '/^### Reading the archive with other tools/ { on = 1; next } on && /^#/ { on = 0 } on' "$readme"))
[ "$readme_examples" -ge 4 ] || { echo "FAIL: the README shows $readme_examples SQL examples, not the four expected" >&2; exit 1; }
[ "$examples" -gt "$readme_examples" ] || { echo "FAIL: the man page shows no SQL example" >&2; exit 1; }

# One archive in each database, from the same adds: a frame heard by two
# stations, and three passes.
adds=(QA1XYZ:pelorin-three-passes.kss N0CALL:pelorin-pass.kss QA2ABC:pelorin-pass.kss)
declare -A reported
for archive in archive.sqlite "$PELORIN_TEST_POSTGRES"; do
  for add in "${adds[@]}"; do
    station=${add%%:*}
    said=$("$decode" --archive "$archive" --archive-add --station "$station" "$samples/${add#*:}")
    new=$(sed -n 's/.*; \([0-9]*\) receptions new$/\1/p' <<<"$said")
    [ -n "$new" ] || { echo "FAIL: an add said: $said" >&2; exit 1; }
    [ "$archive" != archive.sqlite ] || reported[$station]=$(( ${reported[$station]:-0} + new ))
  done
done

on_sqlite() { sqlite3 -readonly -bail -list -separator '|' archive.sqlite; }
on_postgres() { "$psql_bin" -X -q -A -t -F '|' -v ON_ERROR_STOP=1 "$PELORIN_TEST_POSTGRES"; }

for n in $(seq 1 "$examples"); do
  # As written, with the test's archive for the team's.
  uri=${PELORIN_TEST_POSTGRES//&/\\&}
  sed "s|'postgresql://[^']*'|'$uri'|" "example-$n.sh" >"run-$n.sh"
  if ! bash "run-$n.sh" >"shown-$n.txt" 2>"errors-$n.txt" || [ -s "errors-$n.txt" ]; then
    fail "example $n: $(head -1 "example-$n.sh"): $(cat "errors-$n.txt")"
  fi
  [ "$(wc -l <"shown-$n.txt")" -ge 3 ] || fail "example $n shows no rows: $(cat "shown-$n.txt")"
  on_sqlite <"example-$n.sql" >"sqlite-$n.txt" || fail "example $n on SQLite"
  on_postgres <"example-$n.sql" >"postgres-$n.txt" || fail "example $n on PostgreSQL"
  [ -s "sqlite-$n.txt" ] || fail "example $n gives SQLite no rows"
  cmp -s "sqlite-$n.txt" "postgres-$n.txt" ||
    fail "example $n: SQLite and PostgreSQL differ: $(diff "sqlite-$n.txt" "postgres-$n.txt")"
done

stations=$(grep -l 'count(\*) AS receptions' example-*.sql || true)
passes=$(grep -l 'lag(time_ms)' example-*.sql || true)
[ -n "$stations" ] || fail "no example counts each station's receptions"
[ "$(wc -w <<<"$passes")" -ge 2 ] || fail "the README and the man page do not both list the passes"

for example in $stations; do
  expected=$(for station in "${!reported[@]}"; do echo "$station|${reported[$station]}"; done | sort)
  counted=$(on_sqlite <"$example" | cut -d'|' -f1,2 | sort)
  [ "$counted" = "$expected" ] || fail "the stations' receptions are
$counted
where the adds reported
$expected"
  while IFS='|' read -r station count first last; do
    [ -n "$first" ] && [ "$first" -le "$last" ] || fail "station $station: first $first, last $last"
  done < <(on_sqlite <"$example")
done

utc() { date -u -d "@$(($1 / 1000))" +%Y-%m-%dT%H:%M:%SZ; }
listed=$("$decode" --archive archive.sqlite --passes | awk 'NR > 1 { print $1, $2, $3 }')
[ "$(wc -l <<<"$listed")" -ge 2 ] || fail "pelorin-decode --passes lists fewer than two passes: $listed"
for example in $passes; do
  found=$(on_sqlite <"$example" | while IFS='|' read -r pass start end records; do
    echo "$(utc "$start") $(utc "$end") $records"
  done)
  [ "$found" = "$listed" ] || fail "the passes query of $example finds
$found
where pelorin-decode --passes lists
$listed"
done

echo "$examples documented examples checked; $failures failures"
[ "$failures" -eq 0 ]
