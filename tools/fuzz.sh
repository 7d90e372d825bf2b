#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a given time.
#   tools/fuzz.sh [SECONDS_PER_TARGET] [TARGET...]
# Findings and each run's whole output land in build-fuzz/findings/; the
# corpus grows in build-fuzz/corpus/ from the seeds in tests/fuzz/corpus/.
# An input's time limit is a minute: under nice -n 19 on a loaded machine a
# run of a quarter second of CPU can take ten seconds of wall time, which
# libFuzzer would stop on as a hang.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(kiss_reader server_log settings exports satnogs_csv satnogs_json hex_lines chart_setup)

# clang's -fsanitize=fuzzer links libFuzzer from libclang-rt-14-dev.
packages=(clang-14 libclang-rt-14-dev cmake ninja-build nlohmann-json3-dev)
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
fi

if [ ! -f build-fuzz/CMakeCache.txt ]; then
  CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DPELORIN_FUZZ=ON -DPELORIN_BUILD_GUI=OFF -DPELORIN_BUILD_TESTS=OFF >/dev/null
fi
# Only the targets asked for: the programs and the tests are not needed here.
cmake --build build-fuzz -j"$(nproc)" --target "${targets[@]/#/fuzz_}"

mkdir -p build-fuzz/findings
for target in "${targets[@]}"; do
  corpus=build-fuzz/corpus/$target
  mkdir -p "$corpus"
  echo "fuzzing $target for ${seconds}s"
  build-fuzz/tests/fuzz/fuzz_$target "$corpus" "tests/fuzz/corpus/$target" \
    -max_total_time="$seconds" -timeout=60 -rss_limit_mb=2048 -max_len=65536 \
    -artifact_prefix="build-fuzz/findings/$target-" -print_final_stats=1 2>&1 |
    tee "build-fuzz/findings/$target.log" |
    grep -E '(INITED|DONE) +cov|^Done|^stat::|^==[0-9]+==|^SUMMARY|invariant failed|^artifact_prefix'
done
