#!/bin/sh
# Runs a test program in a network namespace of its own, with nothing but its own
# loopback, where the machine allows it: a server the test starts on a fixed port
# (the preview's) then never meets another program's on the same port, and
# tests of that port may run side by side. Where no such namespace can be made
# (no unshare or ip, or not allowed) the program runs as it is.
#   own_network.sh PROGRAM [ARGS...]
#   own_network.sh --check     answers whether the namespace can be made
PATH="$PATH:/usr/sbin:/sbin"

can_own() {
  command -v unshare >/dev/null 2>&1 && command -v ip >/dev/null 2>&1 &&
    unshare --net ip link set lo up >/dev/null 2>&1
}

if [ "${1:-}" = "--check" ]; then
  can_own
  exit
fi
if can_own; then
  exec unshare --net sh -c 'ip link set lo up && exec "$@"' own_network "$@"
fi
exec "$@"
