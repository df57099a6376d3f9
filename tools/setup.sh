#!/usr/bin/env bash
# Installs what building, running, testing and benchmarking Ruvo needs on
# Debian 12; the argument names the build folder (default build).
# Idempotent: packages already present are not installed again.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

PACKAGES=(
  build-essential cmake pkg-config clang libclang-rt-14-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev libsoup-3.0-dev libglib2.0-dev libgdk-pixbuf-2.0-dev
  nlohmann-json3-dev libyaml-dev libicu-dev libbrotli-dev brotli
  libgtest-dev libgmock-dev
  xvfb xauth dbus-x11 at-spi2-core xdotool
  fonts-dejavu-core
  hugo git openssh-client
  locales
  # unshare and ip: the preview's tests get a network of their own
  util-linux iproute2
)
# Node.js and npm may come from elsewhere already (their own packages conflict).
if ! command -v npm >/dev/null 2>&1; then PACKAGES+=(nodejs npm); fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [ "${#missing[@]}" -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The page's libraries, pinned by package-lock.json.
if [ -f package-lock.json ]; then
  if [ ! -d node_modules ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
    npm ci --no-audit --no-fund --loglevel=error
  fi
fi

# The benchmark's comparison library, pinned by bench/package-lock.json, goes
# into the build folder, so that a benchmark run needs no network and writes
# nothing beside the sources.
bench_packages="$build/bench/packages"
if ! cmp -s bench/package-lock.json "$bench_packages/package-lock.json" ||
   [ ! -d "$bench_packages/node_modules/gray-matter" ]; then
  mkdir -p "$bench_packages"
  cp bench/package.json bench/package-lock.json "$bench_packages/"
  (cd "$bench_packages" && npm ci --no-audit --no-fund --loglevel=error)
fi
