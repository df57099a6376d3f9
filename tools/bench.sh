#!/usr/bin/env bash
# Runs every benchmark that has been built. Each prints its figures beside their
# goals and the machine's load at that row; one that cannot measure a row ends
# with a failure, and so does this run. The benchmarks need no network: what
# they compare with was installed by the set-up into the build folder. They
# write only into a scratch folder under the build folder, which goes when the
# run ends.
#   bench.sh [BUILD]
set -euo pipefail
build="${1:-build}"
scratch="$build/bench/scratch"

# The scratch folder is memory, as /dev/shm would be, where the machine lets
# this run mount one in a mount namespace of its own: saves sync their files,
# and the disk must not set their pace beside tools that do not.
if [ "${2:-}" != "--scratch-mounted" ]; then
  rm -rf "$scratch"
  mkdir -p "$scratch"
  mount_scratch='mount -t tmpfs ruvo-bench-scratch "$1"'
  if unshare --mount --propagation private sh -c "$mount_scratch" probe "$scratch" 2>/dev/null; then
    exec unshare --mount --propagation private \
      sh -c "$mount_scratch"' && exec bash "$0" "$2" --scratch-mounted' "$0" "$scratch" "$build"
  fi
  echo "bench: no memory folder could be mounted; the scratch folder is on disk, and saves wait for it"
fi
TMPDIR="$(cd "$scratch" && pwd)"
export TMPDIR
trap 'rm -rf "$TMPDIR"/*' EXIT

status=0
ran=0
for b in "$build"/bench/ruvo_bench_*; do
  [ -x "$b" ] || continue
  ran=$((ran + 1))
  echo "== $(basename "$b") (load $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cpus)"
  if ! "$b"; then
    echo "$(basename "$b") FAILED: a row was not measured or a timed call failed"
    status=1
  fi
done
if [ "$ran" -eq 0 ]; then
  echo "bench: no benchmark built in $build/bench"
  status=1
fi
exit $status
