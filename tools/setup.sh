#!/usr/bin/env bash
# Installs the Debian packages Orvane needs to build, run and test, when any is missing.
# Usage: tools/setup.sh [build|test]
set -euo pipefail

build_packages=(cmake ninja-build g++ qt6-base-dev qt6-qpa-plugins libgl-dev fonts-dejavu-core
  pkg-config libical-dev libsecret-1-dev)
test_packages=(libgtest-dev libbenchmark-dev clang libclang-rt-14-dev
  xvfb openbox xdotool wmctrl x11-utils imagemagick faketime
  dbus-daemon at-spi2-core python3 python3-pyatspi python3-dbus python3-gi desktop-file-utils fonts-dejavu-core
  orca procps appstream librsvg2-bin git clang-format clang-tidy
  radicale python3-caldav openssl tzdata)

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
