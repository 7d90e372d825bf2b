#!/usr/bin/env bash
# Fails for an #include across the layers the wrong way (CONTRIBUTING,
# "Layers"): an inline function of a header would pass the link check.
set -euo pipefail
src=$1
status=0
forbid() {  # layer, pattern of includes it may not have
  local found
  found=$(grep -rnE "^[[:space:]]*#[[:space:]]*include[[:space:]]*[<\"]($2)" "$src/$1" || true)
  if [ -n "$found" ]; then
    echo "src/$1 includes what it may not use:"
    echo "$found"
    status=1
  fi
}
forbid telemetry 'capture/|output/|archive/|link/|ui/|app/|Q[A-Za-z]+|qcustomplot'
forbid capture 'output/|archive/|link/|ui/|app/|Q[A-Za-z]+|qcustomplot'
forbid output 'capture/|archive/|link/|ui/|app/|Q[A-Za-z]+|qcustomplot'
forbid archive 'output/|link/|ui/|app/|Q[A-Za-z]+|qcustomplot'
forbid link 'ui/|app/|QtWidgets|QWidget|qcustomplot'
exit $status
