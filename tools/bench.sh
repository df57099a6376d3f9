#!/usr/bin/env bash
# Runs every benchmark that has been built and prints its ratios.
set -euo pipefail
build="${1:-build}"
status=0
for b in "$build"/bench/ruvo_bench_*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" || status=1
done
exit $status
