#!/usr/bin/env bash
# Runs every test through CTest, then the unit tests under the sanitizers, then
# the fuzzers (tools/fuzz.sh). With --ctest-only, the first step alone.
# Arguments: [--ctest-only] BUILD [ASAN_BUILD].
set -euo pipefail
ctest_only=false
if [ "${1:-}" = "--ctest-only" ]; then ctest_only=true; shift; fi
build="${1:-build}"
asan="${2:-build-asan}"
jobs="$(nproc)"

# The real-content tests read the shared corpus; CI sets RUVO_CORPUS and needs it.
if [ -z "${RUVO_CORPUS:-}" ] && [ ! -d "$(dirname "$0")/../../shared/corpus" ]; then
  echo "test: no corpus at ../shared/corpus beside the checkout and no RUVO_CORPUS: the real-content tests are skipped"
fi

status=0
# The browser tests need a display; each gets its own Xvfb from its harness.
ctest --test-dir "$build" --output-on-failure --no-tests=error -j "$jobs" || status=1
if $ctest_only; then exit $status; fi

cmake -S . -B "$asan" -DCMAKE_BUILD_TYPE=Debug -DRUVO_SANITIZE=ON -DRUVO_DESKTOP=OFF >/dev/null
cmake --build "$asan" -j "$jobs" --target ruvo_unit_tests ruvo-invoke
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir "$asan" --output-on-failure --no-tests=error -j "$jobs" -L unit || status=1

bash tools/fuzz.sh || status=1
exit $status
