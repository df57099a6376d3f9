#!/usr/bin/env bash
# Installs what building, running and testing Ruvo needs on Debian 12.
# Idempotent: packages already present are not installed again.
set -euo pipefail
cd "$(dirname "$0")/.."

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
