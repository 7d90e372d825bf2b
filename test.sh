#!/usr/bin/env bash
# Installs what is missing, builds and runs every test; then builds the core
# and its tests with AddressSanitizer and UndefinedBehaviorSanitizer and runs
# them once more; last, makes the Debian package, installs, checks and
# removes it. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")"
./tools/install-deps.sh
# Objects compiled in an earlier clone are reused: paths are taken relative
# to this clone, and the folder a compiler ran in does not count.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}" CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
./tools/build.sh
ctest --test-dir build --output-on-failure -j"$(nproc)"

if [ ! -f build-sanitize/CMakeCache.txt ]; then
  cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPELORIN_SANITIZE=ON \
    -DPELORIN_BUILD_GUI=OFF >/dev/null
fi
cmake --build build-sanitize -j"$(nproc)"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-sanitize --output-on-failure -j"$(nproc)"

./tools/package-test.sh
