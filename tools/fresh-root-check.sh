#!/usr/bin/env bash
# Runs the README's two commands, in order, as a newcomer meets them: in a
# brand-new Debian 12 root file system (debootstrap, minbase) holding nothing
# but a clean clone of this checkout's HEAD. An X display started here is
# reachable inside through /tmp/.X11-unix.
#   1. tools/run.sh must show the main window "Orvane 1.0" (then it is stopped),
#      and without a display it must say so in one line;
#   2. tools/test.sh must pass.
# Takes a while (packages, three builds, the whole suite). Run as root:
#   tools/fresh-root-check.sh
# ORVANE_FUZZ_SECONDS is passed on to the test command (default here: 10).
# ORVANE_FRESH_ROOT_DIR picks the work folder (default /var/tmp/orvane-fresh-root);
# downloaded packages are kept in its cache/ for the next run, the root is not.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
work="${ORVANE_FRESH_ROOT_DIR:-/var/tmp/orvane-fresh-root}"
root="$work/root"
logs="$work/logs"
mirror="${ORVANE_DEBIAN_MIRROR:-http://deb.debian.org/debian}"
fuzz_seconds="${ORVANE_FUZZ_SECONDS:-10}"
window_wait=1800  # seconds for run.sh to install, build and show the window

[[ $(id -u) -eq 0 ]] || { echo "fresh-root-check.sh needs root (debootstrap, chroot, mount)" >&2; exit 1; }

host_packages=(debootstrap git xvfb xdotool x11-utils)
missing=()
for pkg in "${host_packages[@]}"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
done
if [[ ${#missing[@]} -gt 0 ]]; then
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

xvfb_pid=""
program_pid=""
mounted=()
cleanup() {
  [[ -n "$program_pid" ]] && kill -TERM -- "-$program_pid" 2>/dev/null || true
  [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null || true
  local i
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
    umount -R "${mounted[i]}" 2>/dev/null || umount -lR "${mounted[i]}" || true
  done
  # --one-file-system: never follow a mount that failed to go away into the host
  [[ -n "${ORVANE_KEEP_ROOT:-}" ]] || rm -rf --one-file-system "$root"
}
trap cleanup EXIT

bind() {  # bind SOURCE TARGET_IN_ROOT
  mkdir -p "$root$2"
  mount --rbind "$1" "$root$2"
  mount --make-rslave "$root$2"
  mounted+=("$root$2")
}

in_root() {  # a clean environment inside the root, as after a log-in
  chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    TERM="${TERM:-dumb}" LANG=C.UTF-8 "$@"
}

echo "== a new Debian 12 root in $root"
if findmnt -rn -o TARGET | grep -q "^$root"; then
  echo "something is still mounted under $root; unmount it first" >&2
  exit 1
fi
rm -rf --one-file-system "$root"
mkdir -p "$work/cache" "$logs"
debootstrap --variant=minbase --cache-dir="$work/cache" bookworm "$root" "$mirror" >"$logs/debootstrap.log" 2>&1 \
  || { tail -n 20 "$logs/debootstrap.log"; exit 1; }
cp /etc/resolv.conf "$root/etc/resolv.conf"
# Packages installed into a chroot must not start services on the host.
printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
chmod +x "$root/usr/sbin/policy-rc.d"
git clone --quiet --no-hardlinks "$here" "$root/root/orvane"
echo "checked out $(git -C "$root/root/orvane" log -1 --format='%h %s')"

mount -t proc proc "$root/proc" && mounted+=("$root/proc")
mount -t sysfs sysfs "$root/sys" && mounted+=("$root/sys")
bind /dev /dev
mkdir -p /tmp/.X11-unix && chmod 1777 /tmp/.X11-unix
bind /tmp/.X11-unix /tmp/.X11-unix

echo "== an X display outside the root"
rm -f "$work/displayfd" && mkfifo "$work/displayfd"
exec {display_fd}<>"$work/displayfd"
Xvfb -displayfd "$display_fd" -screen 0 1280x1024x24 -nolisten tcp >"$logs/xvfb.log" 2>&1 &
xvfb_pid=$!
read -r -t 30 display_number <&"$display_fd" || { echo "Xvfb did not start" >&2; exit 1; }
exec {display_fd}>&-
rm -f "$work/displayfd"
export DISPLAY=":$display_number"
echo "display $DISPLAY"

echo "== first README command: tools/run.sh"
setsid bash -c 'exec "$@"' _ chroot "$root" /usr/bin/env -i HOME=/root \
  PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 DISPLAY="$DISPLAY" \
  /root/orvane/tools/run.sh >"$logs/run.log" 2>&1 &
program_pid=$!
shown=""
for ((waited = 0; waited < window_wait; waited += 2)); do
  for id in $(xdotool search --onlyvisible --name '^Orvane 1\.0$' 2>/dev/null); do
    [[ "$(xdotool getwindowname "$id")" == "Orvane 1.0" ]] && shown="$id"
  done
  [[ -n "$shown" ]] && break
  kill -0 "$program_pid" 2>/dev/null || break
  sleep 2
done
if [[ -z "$shown" ]]; then
  tail -n 40 "$logs/run.log"
  echo "FAIL: tools/run.sh did not show the main window" >&2
  exit 1
fi
xwininfo -id "$shown" | grep -E 'Map State: IsViewable' >/dev/null \
  || { echo "FAIL: the main window is not viewable" >&2; exit 1; }
grep -q "schedule.ini" "$logs/run.log" || { echo "FAIL: run.sh did not say where the schedule file is" >&2; exit 1; }
echo "the main window is shown ($(xwininfo -id "$shown" | sed -n 's/^ *\(Width\|Height\): */\1 /p' | paste -sd' '))"
kill -TERM -- "-$program_pid"
for ((i = 0; i < 50; i++)); do kill -0 "$program_pid" 2>/dev/null || break; sleep 0.1; done
kill -KILL -- "-$program_pid" 2>/dev/null || true
program_pid=""
kill "$xvfb_pid" && wait "$xvfb_pid" 2>/dev/null || true
xvfb_pid=""

# Without a display the first command says so in one line and fails.
if in_root /root/orvane/tools/run.sh >"$logs/run-no-display.log" 2>&1; then
  echo "FAIL: tools/run.sh without a display reported success" >&2
  exit 1
fi
tail -n 1 "$logs/run-no-display.log" | grep -q "no display" \
  || { tail -n 5 "$logs/run-no-display.log"; echo "FAIL: tools/run.sh without a display did not say so" >&2; exit 1; }
echo "without a display: $(tail -n 1 "$logs/run-no-display.log")"

echo "== second README command: tools/test.sh (fuzzers ${fuzz_seconds} s each)"
if ! in_root ORVANE_FUZZ_SECONDS="$fuzz_seconds" /root/orvane/tools/test.sh >"$logs/test.log" 2>&1; then
  tail -n 80 "$logs/test.log"
  echo "FAIL: tools/test.sh failed in the new root (whole log: $logs/test.log)" >&2
  exit 1
fi
tail -n 12 "$logs/test.log"
echo "PASS: both README commands work in a new Debian 12 root (logs in $logs)"
