#!/bin/sh
# Runs preview cases while another program holds the preview's port on the
# machine, as happens on a shared one: the cases must pass all the same.
#   port_taken.sh PORT LAUNCHER TEST_PROGRAM [ARGS...]
# The port is held here, on 127.0.0.1 only, unless some program holds it already.
# Skipped (77) where the launcher cannot give a test a network of its own.
set -eu
port="$1"
launcher="$2"
shift 2
if ! "$launcher" --check; then
  echo "port_taken: no network namespace can be made here, so the preview's cases share the machine's port"
  exit 77
fi
ready="$(mktemp -d)/ready"
mkfifo "$ready"
# The holder stays until the test that replaces this shell has ended (its parent
# changes), and ten minutes at most.
perl -MIO::Socket::INET -e '
  my $port = $ARGV[0];
  $| = 1;
  # Connections that ended lately may linger on the port: reusing the address
  # lets the holder bind beside them, never beside another listener.
  my $held = IO::Socket::INET->new(LocalAddr => "127.0.0.1", LocalPort => $port, Listen => 5, ReuseAddr => 1,
                                   Proto => "tcp");
  my $probe = IO::Socket::INET->new(PeerAddr => "127.0.0.1", PeerPort => $port, Proto => "tcp", Timeout => 10);
  die "port_taken: nothing holds 127.0.0.1:$port\n" unless $probe;
  close $probe;
  print $held ? "holding 127.0.0.1:$port\n" : "127.0.0.1:$port is held by another program\n";
  close STDOUT;
  my $parent = getppid();
  for (1 .. 600) { last if getppid() != $parent; sleep 1; }
' "$port" >"$ready" &
if ! read -r said <"$ready"; then
  echo "port_taken: the port could not be held"
  exit 1
fi
rm -rf "$(dirname "$ready")"
echo "port_taken: $said"
exec "$launcher" "$@"
