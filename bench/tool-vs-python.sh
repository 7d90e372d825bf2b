#!/usr/bin/env bash
# The whole pelorin-decode process converting a capture of 20000 frames
# (10000 time-stamped telemetry frames, each followed by a frame of another
# station) to CSV, against bench/python_reader.py doing the same, timed side
# by side in one run; prints the ratio. Both CSVs must be the same bytes.
# Usage: bench/tool-vs-python.sh [pelorin-decode]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
decode=$(realpath "${1:-build-bench/src/app/pelorin-decode}")
work=${TMPDIR:-/tmp}/pelorin-tool-vs-python
mkdir -p "$work"
capture=$work/telemetry-20000-frames.kss
[ -f "$capture" ] || python3 "$here/make_capture.py" "$capture" 10000 --foreign
tool_cmd="'$decode' --csv '$work/tool.csv' '$capture'"
# The system's interpreter itself: a version manager's python3 on the PATH
# (pyenv's shim) would add its own start of half a second to Python's time.
python=${PYTHON:-$( [ -x /usr/bin/python3 ] && echo /usr/bin/python3 || command -v python3 )}
python_cmd="'$python' '$here/python_reader.py' '$capture' '$work/python.csv'"
eval "$tool_cmd" 2>/dev/null
eval "$python_cmd"
cmp "$work/tool.csv" "$work/python.csv"
echo "both write the same CSV: $(wc -l <"$work/tool.csv") lines"
if command -v hyperfine >/dev/null; then
  hyperfine -N --warmup 3 --min-runs 20 --export-json "$work/times.json" "$tool_cmd" "$python_cmd" >/dev/null 2>&1
  read -r tool python < <(python3 -c '
import json, sys
results = json.load(open(sys.argv[1]))["results"]
print(*(r["median"] for r in results))' "$work/times.json")
else
  median() {  # median wall time in seconds of 21 runs of the command
    for _ in $(seq 21); do /usr/bin/time -f %e sh -c "$1" 2>&1 >/dev/null | tail -1; done | sort -n | sed -n 11p
  }
  tool=$(median "$tool_cmd")
  python=$(median "$python_cmd")
fi
python3 - "$tool" "$python" <<'PY'
import sys
tool, python = map(float, sys.argv[1:])
print(f"pelorin-decode --csv: {tool * 1000:.1f} ms")
print(f"python_reader.py:     {python * 1000:.1f} ms")
print(f"ratio:                {python / tool:.1f} x")
PY
