#!/usr/bin/env bash
# Installs what is missing to build Orvane, builds everything tools/install.sh
# installs (the program and its companions; nothing of the tests) and starts
# the program.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$here/tools/setup.sh" build
cmake -S "$here" -B "$here/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DBUILD_TESTING=OFF -DORVANE_BENCH=OFF -DORVANE_FUZZ=OFF >/dev/null
cmake --build "$here/build"

program="$here/build/src/orvane"
echo "Orvane keeps its objectives in $(dirname "$program")/schedule.ini"

# Qt's own complaint about a missing display is several lines and a core dump.
has_display() {
  [[ -n "${WAYLAND_DISPLAY:-}" ]] && return 0
  [[ -n "${QT_QPA_PLATFORM:-}" && "${QT_QPA_PLATFORM}" != xcb* ]] && return 0
  [[ -z "${DISPLAY:-}" ]] && return 1
  local number="${DISPLAY#*:}"
  number="${number%%.*}"
  # A local display has its socket in /tmp/.X11-unix; a remote one cannot be checked here.
  [[ "${DISPLAY%%:*}" != "" && "${DISPLAY%%:*}" != unix ]] || [[ -S "/tmp/.X11-unix/X$number" ]]
}
if ! has_display; then
  echo "Orvane cannot start: no display to show its window on (DISPLAY is ${DISPLAY:-not set}); run it from a desktop session." >&2
  exit 1
fi
exec "$program"
