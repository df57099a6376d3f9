#!/usr/bin/env bash
set -euo pipefail
build="${1:-build}"
if [ -x "$build/ruvo" ]; then
  exec "$build/ruvo"
fi
echo "ruvo: the commands are built ($build/ruvo-invoke runs them); the desktop window is not built yet."
