#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the plain build first, then
# the whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer, the concurrency
# tests under ThreadSanitizer, and last every fuzzer for a bounded time. Warnings are errors.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

jobs=$(nproc)
# Whole builds compile in batches (about half the time on two cores).
flags=(-G Ninja -DOJOVELA_WERROR=ON -DOJOVELA_UNITY=ON)

# Each stage says when it began and how long the whole run has taken so far.
stage() { printf '\n== %s (%s, %d min %02d s)\n' "$1" "$(date +%T)" $((SECONDS / 60)) $((SECONDS % 60)); }

stage "build"
cmake -S . -B build "${flags[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$jobs"
stage "tests"
bash scripts/with-test-session.sh ctest --test-dir build -j"$jobs" --output-on-failure

# The Debian package: built, checked by lintian, installed, run, purged (skipped when it
# cannot run here, for example without root).
stage "Debian package"
status=0
bash scripts/with-test-session.sh bash scripts/package-test.sh build || status=$?
if [[ $status -ne 0 && $status -ne 77 ]]; then exit "$status"; fi

stage "build with AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-asan "${flags[@]}" -DOJOVELA_ASAN=ON -DOJOVELA_BENCH=OFF
cmake --build build-asan -j"$jobs"
stage "tests under AddressSanitizer and UndefinedBehaviorSanitizer"
# The photo table runs the face engine over every photo of the set: it measures accuracy, which
# the plain stage has checked, and takes minutes under the sanitizers. The engine's code paths
# run here in the engine's other tests.
ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" UBSAN_OPTIONS="print_stacktrace=1" \
  bash scripts/with-test-session.sh ctest --test-dir build-asan -j"$jobs" --output-on-failure \
  -E '^PhotoTableTest\.'

stage "build with ThreadSanitizer"
cmake -S . -B build-tsan "${flags[@]}" -DOJOVELA_TSAN=ON -DOJOVELA_BENCH=OFF
cmake --build build-tsan -j"$jobs" --target ojovela_concurrency_tests
stage "concurrency tests under ThreadSanitizer"
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tests/tsan-suppressions.txt" \
  bash scripts/with-test-session.sh ctest --test-dir build-tsan -j"$jobs" -L concurrency --output-on-failure

# Every reader of outside data under libFuzzer with AddressSanitizer and UBSan, for a bounded
# time each (OJOVELA_FUZZ_SECONDS, 30 by default).
stage "fuzzers"
bash scripts/fuzz.sh
stage "done"
