#!/usr/bin/env bash
# Peak resident memory and time of the whole pelorin-decode process writing
# the CSV of a capture of about 170 MB of time-stamped telemetry frames
# (1.25 million frames: the store keeps the first 10000, the rest are read,
# counted and passed over).
# Usage: bench/tool-memory.sh [pelorin-decode]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
decode=$(realpath "${1:-build-bench/src/app/pelorin-decode}")
work=${TMPDIR:-/tmp}/pelorin-tool-memory
mkdir -p "$work"
capture=$work/telemetry-170MB.kss
[ -f "$capture" ] || python3 "$here/make_capture.py" "$capture" 1250000
echo "capture: $(du -m "$capture" | cut -f1) MB"
cat "$capture" >/dev/null  # into the page cache
/usr/bin/time -f "pelorin-decode --csv: %e s, peak memory %M KB" "$decode" --csv "$work/out.csv" "$capture" 2>&1 |
  grep -v '^pelorin-decode: '
