#!/usr/bin/env bash
# Installs what is missing, builds in build/ and starts the program on the
# bundled sample capture (or on the capture files given).
set -euo pipefail
cd "$(dirname "$0")"
./tools/install-deps.sh
./tools/build.sh
captures=("$@")
[ ${#captures[@]} -gt 0 ] || captures=(samples/pelorin-pass.kss)
if [ -x build/src/app/pelorin-telemetry ]; then
  if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    exec build/src/app/pelorin-telemetry "${captures[@]}"
  fi
  echo "No display found: printing the command-line summary of the captures instead."
fi
exec build/src/app/pelorin-decode "${captures[@]}"
