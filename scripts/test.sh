#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the plain build first, then
# the concurrency tests again under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

jobs=$(nproc)

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$jobs"
bash scripts/with-test-session.sh ctest --test-dir build -j"$jobs" --output-on-failure

cmake -S . -B build-tsan -G Ninja -DOJOVELA_TSAN=ON -DOJOVELA_BENCH=OFF
cmake --build build-tsan -j"$jobs"
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  bash scripts/with-test-session.sh ctest --test-dir build-tsan -j"$jobs" -L concurrency --output-on-failure

# Every reader of outside data under libFuzzer with AddressSanitizer and UBSan, for a bounded
# time each (OJOVELA_FUZZ_SECONDS, 30 by default).
bash scripts/fuzz.sh
