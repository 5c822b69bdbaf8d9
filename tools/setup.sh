#!/usr/bin/env bash
# Installs the Debian packages Orvane needs to build, run and test, when any is missing.
# Usage: tools/setup.sh [build|test]
set -euo pipefail

# One package a line, sorted, so that lists changed on two branches merge cleanly.
build_packages=(
  cmake
  fonts-dejavu-core
  g++
  libgl-dev
  libical-dev
  libsecret-1-dev
  ninja-build
  pkg-config
  qt6-base-dev
  qt6-qpa-plugins
)
test_packages=(
  appstream
  at-spi2-core
  clang
  clang-format
  clang-tidy
  dbus-daemon
  desktop-file-utils
  dunst
  faketime
  git
  imagemagick
  libbenchmark-dev
  libclang-rt-14-dev
  libgtest-dev
  librsvg2-bin
  openbox
  openssl
  orca
  procps
  python3
  python3-caldav
  python3-dbus
  python3-gi
  python3-pyatspi
  radicale
  tzdata
  wmctrl
  x11-utils
  xdotool
  xvfb
)

wanted=("${build_packages[@]}")
if [[ "${1:-build}" == test ]]; then
  wanted+=("${test_packages[@]}")
fi

missing=()
for pkg in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$pkg")
  fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

install_line="apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends ${missing[*]}"
if [[ $(id -u) -ne 0 ]]; then
  echo "Orvane needs these Debian packages. Please run as root:" >&2
  echo "  $install_line" >&2
  exit 1
fi
echo "Installing: ${missing[*]}"
apt-get update -qq
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
