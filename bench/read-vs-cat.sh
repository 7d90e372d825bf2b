#!/usr/bin/env bash
# Whole-process reading of a 100 MB capture of other stations' traffic
# (frames of 100 to 300 random bytes, so with escapes) by pelorin-decode,
# against cat of the same file. Usage: bench/read-vs-cat.sh [pelorin-decode]
set -euo pipefail
decode=${1:-build-bench/src/app/pelorin-decode}
capture=${TMPDIR:-/tmp}/pelorin-foreign-100MB.kss
if [ ! -f "$capture" ]; then
  python3 - "$capture" <<'PY'
import random, sys
random.seed(3)
def address(call, ssid):
    return bytes(ord(c) << 1 for c in call.ljust(6)) + bytes([ssid])
header = b'\x00' + address("APRS", 0x60) + address("QL1ABC", 0x61) + b'\x03\xf0'
out = bytearray()
while len(out) < 100 * 1024 * 1024:
    frame = header + random.randbytes(random.randint(100, 300))
    out += b'\xc0' + frame.replace(b'\xdb', b'\xdb\xdd').replace(b'\xc0', b'\xdb\xdc') + b'\xc0'
open(sys.argv[1], 'wb').write(out)
PY
fi
cat "$capture" >/dev/null  # into the page cache
perf_stat() { perf stat -r 20 "$@" 2>&1 >/dev/null | grep 'time elapsed'; }
if command -v perf >/dev/null; then
  echo "cat:            $(perf_stat cat "$capture")"
  echo "pelorin-decode: $(perf_stat "$decode" "$capture")"
else
  time cat "$capture" >/dev/null
  time "$decode" "$capture" >/dev/null
fi
/usr/bin/time -f "pelorin-decode peak memory: %M KB" "$decode" "$capture" >/dev/null
