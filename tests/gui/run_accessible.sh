#!/bin/sh
# Runs one widget test where the toolkit sends its accessibility reports: in
# an X server of its own (Xvfb on a free display) with a private session bus
# and an accessibility bus on it. On the
# offscreen platform the toolkit sends no reports at all. The accessibility
# bus ends with the session bus, which ends with the test.
#
#   run_accessible.sh TEST [ARGS...]
set -eu

scratch=$(mktemp -d "${TMPDIR:-/tmp}/orvane-a11y.XXXXXX")
xvfb=
child=
cleanup() {
    if [ -n "$child" ]; then
        kill "$child" 2>/dev/null || true
    fi
    if [ -n "$xvfb" ]; then
        kill "$xvfb" 2>/dev/null || true
        wait "$xvfb" 2>/dev/null || true
    fi
    rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 129' HUP
trap 'exit 143' TERM
trap 'exit 130' INT

# Xvfb writes the display it took to the file, once it accepts clients.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$scratch/display" >"$scratch/xvfb.log" 2>&1 &
xvfb=$!
tries=0
while [ ! -s "$scratch/display" ]; do
    tries=$((tries + 1))
    if [ "$tries" -gt 100 ] || ! kill -0 "$xvfb" 2>/dev/null; then
        echo "Xvfb did not start:" >&2
        cat "$scratch/xvfb.log" >&2
        exit 1
    fi
    sleep 0.1
done

display=":$(head -n 1 "$scratch/display")"
# The display must also answer a client before the test starts on it.
tries=0
until xdpyinfo -display "$display" >/dev/null 2>&1; do
    tries=$((tries + 1))
    if [ "$tries" -gt 100 ] || ! kill -0 "$xvfb" 2>/dev/null; then
        echo "Xvfb on $display does not answer:" >&2
        cat "$scratch/xvfb.log" >&2
        exit 1
    fi
    sleep 0.1
done

mkdir -m 700 "$scratch/runtime"
env -u WAYLAND_DISPLAY -u QT_SCALE_FACTOR -u DBUS_SESSION_BUS_ADDRESS \
    DISPLAY="$display" XDG_RUNTIME_DIR="$scratch/runtime" \
    HOME="$scratch" QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 \
    dbus-run-session -- sh -c '/usr/libexec/at-spi-bus-launcher --launch-immediately & exec "$@"' sh "$@" &
child=$!
status=0
wait "$child" || status=$?
child=
exit "$status"
