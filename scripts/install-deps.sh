#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the demo need.
# Idempotent: when everything is present it changes nothing and needs no network.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  libpoco-dev libboost-dev libboost-filesystem-dev libboost-program-options-dev libssl-dev zlib1g-dev
  libgtest-dev libgmock-dev
  juce-modules-source
  xvfb xauth imagemagick xdotool x11-utils
  nginx openssl curl tinyproxy
  binutils-mingw-w64-x86-64 libimage-exiftool-perl
  zip unzip time
  wrk
  clang-format
  dpkg-dev lintian man-db systemd
  clang libclang-rt-14-dev libfuzzer-14-dev
  libsodium-dev minisign
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
