#!/usr/bin/env bash
# Runs every fuzz target of a fuzzing build for a bounded time on a copy of its seed corpus,
# all targets side by side; fails when any target finds a crash.
#   tools/run-fuzzers.sh <build-dir> [seconds]      e.g. tools/run-fuzzers.sh build-fuzz 600
set -uo pipefail
cd "$(dirname "$0")/.."
dir=${1:?build dir}
seconds=${2:-30}
work=$(mktemp -d)
pids=()
names=()
for target in fuzz/fuzz_*.cpp; do
  [ -e "$target" ] || continue
  name=$(basename "$target" .cpp)
  bin="$dir/$name"
  [ -x "$bin" ] || { echo "missing fuzz binary $bin"; exit 1; }
  corpus="$work/${name#fuzz_}"
  mkdir -p "$corpus"
  [ -d "fuzz/corpus/${name#fuzz_}" ] && cp -r "fuzz/corpus/${name#fuzz_}/." "$corpus/"
  ASAN_OPTIONS=detect_leaks=0 "$bin" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$work/$name-" "$corpus" >"$work/$name.log" 2>&1 &
  pids+=($!)
  names+=("$name")
done
status=0
for i in "${!pids[@]}"; do
  if wait "${pids[$i]}"; then
    echo "fuzz ${names[$i]}: clean ($(grep -E '^#[0-9]+.*DONE' "$work/${names[$i]}.log" | tail -n1))"
  else
    echo "fuzz ${names[$i]}: FAILED"; tail -n 40 "$work/${names[$i]}.log"; status=1
  fi
done
[ ${#pids[@]} -eq 0 ] && echo "no fuzz targets"
rm -rf "$work"
exit $status
