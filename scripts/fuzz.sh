#!/usr/bin/env bash
# Builds the fuzzers of every reader of outside data with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) in build-fuzz/ and runs each for a bounded time from the seeds in
# tests/fuzz/corpus/. Fails when a fuzzer finds a crash, a leak or undefined behaviour; the
# input that did it is kept in build-fuzz/crashes/.
#   OJOVELA_FUZZ_SECONDS  seconds per fuzzer (30)
#   OJOVELA_FUZZERS       which fuzzers to run (all of them)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${OJOVELA_FUZZ_SECONDS:-30}
all=(face_store_fuzzer preferences_fuzzer tfjs_weights_fuzzer image_frame_fuzzer
     camera_frame_fuzzer report_image_fuzzer)
read -r -a fuzzers <<<"${OJOVELA_FUZZERS:-${all[*]}}"

cmake -S tests/fuzz -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++-14 >/dev/null
cmake --build build-fuzz -j"$(nproc)" --target "${fuzzers[@]}"

mkdir -p build-fuzz/crashes
failed=()
for fuzzer in "${fuzzers[@]}"; do
  seeds="tests/fuzz/corpus/${fuzzer%_fuzzer}"
  # New inputs go to a corpus of the build, so the seeds in the tree stay small.
  work="build-fuzz/corpus/${fuzzer%_fuzzer}"
  mkdir -p "$work"
  echo "fuzz: $fuzzer, ${seconds} s"
  if ! ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=1" \
       UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
       "build-fuzz/$fuzzer" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2560 \
       -max_len=65536 -print_final_stats=1 -artifact_prefix="build-fuzz/crashes/$fuzzer-" \
       "$work" "$seeds" >"build-fuzz/$fuzzer.log" 2>&1; then
    failed+=("$fuzzer")
    tail -n 60 "build-fuzz/$fuzzer.log" >&2
  fi
  grep -E '^stat::number_of_executed_units|^#[0-9]+.*DONE' "build-fuzz/$fuzzer.log" || true
done

if [ ${#failed[@]} -ne 0 ]; then
  echo "fuzz: fallos en ${failed[*]} (entradas en build-fuzz/crashes/)" >&2
  exit 1
fi
