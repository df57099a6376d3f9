#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a fixed number of
# inputs from its seeds and a fixed seed, so that a run repeats on any machine.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${FUZZ_BUILD:-build-fuzz}"
runs="${FUZZ_RUNS:-50000}"

CC=clang CXX=clang++ cmake -S . -B "$build" -DRUVO_FUZZ=ON -DRUVO_DESKTOP=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" --target fuzz_targets

status=0
for target in "$build"/tests/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  name="$(basename "$target")"
  # Findings go to a scratch corpus so the committed seeds stay small.
  corpus="$(mktemp -d)"
  seeds="tests/fuzz/seeds/${name#fuzz_}"
  [ -d "$seeds" ] && cp -r "$seeds"/. "$corpus"/
  echo "== $name for $runs runs"
  if ! "$target" "$corpus" -runs="$runs" -seed="${FUZZ_SEED:-1}" -timeout=10 -rss_limit_mb=2048 \
       -artifact_prefix="$build/$name-" -print_final_stats=1 >"$build/$name.log" 2>&1; then
    echo "$name FAILED; see $build/$name.log"
    tail -n 40 "$build/$name.log"
    status=1
  fi
  rm -rf "$corpus"
done
exit $status
