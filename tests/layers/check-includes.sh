#!/usr/bin/env bash
# Fails for an #include across the layers the wrong way (CONTRIBUTING,
# "Layers"): an inline function of a header would pass the link check. The
# layers' include roots (src/CMakeLists.txt) make such an include fail to
# compile; an include with ".." in it would pass by them, so none is allowed
# anywhere in src/. Run at every build and as a test.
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
forbid telemetry 'capture/|output/|archive/|server/|link/|ui/|app/|Q[A-Za-z]+|qcustomplot'
forbid capture 'output/|archive/|server/|link/|ui/|app/|Q[A-Za-z]+|qcustomplot'
forbid output 'capture/|archive/|server/|link/|ui/|app/|Q[A-Za-z]+|qcustomplot'
forbid archive 'output/|server/|link/|ui/|app/|Q[A-Za-z]+|qcustomplot'
forbid server 'link/|ui/|app/|Q[A-Za-z]+|qcustomplot'
forbid link 'archive/|server/|ui/|app/|QtWidgets|QWidget|qcustomplot'
forbid ui 'server/|app/'
found=$(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"][^>"]*\.\.' "$src" || true)
if [ -n "$found" ]; then
  echo "src/ has includes that climb out of their layer's root with \"..\":"
  echo "$found"
  status=1
fi
exit $status
