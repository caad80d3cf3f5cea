#!/usr/bin/env bash
# Installs what is missing, builds and runs every test:
#   1. the normal build and its test suite;
#   2. the AddressSanitizer + UndefinedBehaviorSanitizer build and the same suite;
#   3. the ThreadSanitizer build and the same suite;
#   4. the libFuzzer targets (clang), each for a short bounded time on its seed corpus.
# Set KORVAL_STAGES (e.g. "normal" or "normal asan") to run only some stages, and
# KORVAL_FUZZ_SECONDS to change the time each fuzz target runs (default 30).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh build test libbenchmark-dev clang libclang-rt-14-dev python3 openssl
# The test tools are installed now: a test that needs one fails instead of skipping.
export KORVAL_CI=1
jobs=$(nproc)
stages=${KORVAL_STAGES:-"normal asan tsan fuzz"}
fuzz_seconds=${KORVAL_FUZZ_SECONDS:-30}

run_suite() {  # build-dir, extra cmake arguments...
  local dir=$1; shift
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$dir" -j"$jobs"
  ctest --test-dir "$dir" -j"$jobs" --output-on-failure
}

for stage in $stages; do
  echo "=== stage: $stage"
  case $stage in
    normal) run_suite build ;;
    asan)
      ASAN_OPTIONS=detect_leaks=0:handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:abort_on_error=0 \
      UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        run_suite build-asan -DKORVAL_SANITIZE=address -DKORVAL_BENCH=OFF ;;
    tsan)
      # The program ends itself without joining its threads (no shut-down after a fatal exit),
      # so thread leaks at exit are by design.
      TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:report_thread_leaks=0 \
        run_suite build-tsan -DKORVAL_SANITIZE=thread -DKORVAL_BENCH=OFF ;;
    fuzz)
      CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DKORVAL_FUZZ=ON -DKORVAL_TESTS=OFF -DKORVAL_BENCH=OFF >/dev/null
      cmake --build build-fuzz -j"$jobs"
      bash tools/run-fuzzers.sh build-fuzz "$fuzz_seconds" ;;
    *) echo "unknown stage $stage"; exit 2 ;;
  esac
done
echo "all stages passed: $stages"
