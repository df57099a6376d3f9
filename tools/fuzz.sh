#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each from its seeds with a
# fixed seed for a fixed time (two minutes a target unless FUZZ_SECONDS says
# otherwise), so that a run goes as deep as the machine allows in a bounded time
# and a finding repeats from its artifact. FUZZ_RUNS, when set, also ends a
# target after that many inputs.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${FUZZ_BUILD:-build-fuzz}"
seconds="${FUZZ_SECONDS:-120}"
limits=(-max_total_time="$seconds")
if [ -n "${FUZZ_RUNS:-}" ]; then limits+=(-runs="$FUZZ_RUNS"); fi

CC=clang CXX=clang++ cmake -S . -B "$build" -DRUVO_FUZZ=ON -DRUVO_DESKTOP=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" --target fuzz_targets

# The scratch corpus of the target that runs goes when the run ends, also when
# it is interrupted.
corpus=""
trap 'if [ -n "$corpus" ]; then rm -rf "$corpus"; fi' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

status=0
for target in "$build"/tests/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  name="$(basename "$target")"
  # Findings go to a scratch corpus so the committed seeds stay small.
  corpus="$(mktemp -d)"
  seeds="tests/fuzz/seeds/${name#fuzz_}"
  [ -d "$seeds" ] && cp -r "$seeds"/. "$corpus"/
  echo "== $name for ${seconds}s${FUZZ_RUNS:+ or $FUZZ_RUNS runs}"
  if ! "$target" "$corpus" "${limits[@]}" -seed="${FUZZ_SEED:-1}" -timeout=10 -rss_limit_mb=2048 \
       -artifact_prefix="$build/$name-" -print_final_stats=1 >"$build/$name.log" 2>&1; then
    echo "$name FAILED; see $build/$name.log"
    tail -n 40 "$build/$name.log"
    status=1
  fi
  grep -E '^stat::number_of_executed_units' "$build/$name.log" || true
  rm -rf "$corpus"
  corpus=""
done
exit $status
