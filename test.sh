#!/usr/bin/env bash
# Installs what is missing, builds and runs every test; exits non-zero on
# any failure.
set -euo pipefail
cd "$(dirname "$0")"
./tools/install-deps.sh
./tools/build.sh
ctest --test-dir build --output-on-failure -j"$(nproc)"
