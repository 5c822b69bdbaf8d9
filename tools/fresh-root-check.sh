#!/usr/bin/env bash
# Runs the README's two commands, in order, as a newcomer meets them: in a
# brand-new Debian 12 root file system (debootstrap, minbase) holding nothing
# but a clean clone of this checkout's HEAD. An X display started here is
# reachable inside through /tmp/.X11-unix.
#   1. tools/run.sh must show the main window "Orvane 1.0" (then it is stopped),
#      must have built everything the install installs, and without a display
#      it must say so in one line;
#   2. tools/test.sh must pass;
#   3. tools/install.sh must install a program that shows its window and a
#      reminder service that starts, and tools/uninstall.sh must remove them,
#      the service's state and the autostart entry, and keep schedule.ini.
# Takes a while (packages, three builds, the whole suite). Run as root:
#   tools/fresh-root-check.sh
# ORVANE_FUZZ_SECONDS is passed on to the test command (default here: 10).
# CMAKE_BUILD_PARALLEL_LEVEL, when set, limits the builds inside the root too.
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

root_environment=(HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8)
[[ -n "${CMAKE_BUILD_PARALLEL_LEVEL:-}" ]] && root_environment+=(CMAKE_BUILD_PARALLEL_LEVEL="$CMAKE_BUILD_PARALLEL_LEVEL")
in_root() {  # a clean environment inside the root, as after a log-in
  chroot "$root" /usr/bin/env -i "${root_environment[@]}" TERM="${TERM:-dumb}" "$@"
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
# What the installer writes on every Debian machine and debootstrap leaves out:
# without it, localhost does not resolve.
[[ -e "$root/etc/hosts" ]] || printf '127.0.0.1\tlocalhost\n::1\t\tlocalhost ip6-localhost ip6-loopback\n' >"$root/etc/hosts"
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

start_display() {  # an X display outside the root, reachable inside
  rm -f "$work/displayfd" && mkfifo "$work/displayfd"
  exec {display_fd}<>"$work/displayfd"
  Xvfb -displayfd "$display_fd" -screen 0 1280x1024x24 -nolisten tcp >>"$logs/xvfb.log" 2>&1 &
  xvfb_pid=$!
  read -r -t 30 display_number <&"$display_fd" || { echo "Xvfb did not start" >&2; exit 1; }
  exec {display_fd}>&-
  rm -f "$work/displayfd"
  export DISPLAY=":$display_number"
  echo "display $DISPLAY"
}
stop_display() {
  kill "$xvfb_pid" && wait "$xvfb_pid" 2>/dev/null || true
  xvfb_pid=""
}

# Runs COMMAND in the root with the display, in a session of its own, until the
# main window shows (then stops it); fails when it does not show in time.
shows_main_window() {  # shows_main_window LOG COMMAND...
  local log="$1" shown="" id waited i
  shift
  setsid bash -c 'exec "$@"' _ chroot "$root" /usr/bin/env -i "${root_environment[@]}" DISPLAY="$DISPLAY" \
    "$@" >"$log" 2>&1 &
  program_pid=$!
  for ((waited = 0; waited < window_wait; waited += 2)); do
    for id in $(xdotool search --onlyvisible --name '^Orvane 1\.0$' 2>/dev/null); do
      [[ "$(xdotool getwindowname "$id")" == "Orvane 1.0" ]] && shown="$id"
    done
    [[ -n "$shown" ]] && break
    kill -0 "$program_pid" 2>/dev/null || break
    sleep 2
  done
  if [[ -z "$shown" ]]; then
    tail -n 40 "$log"
    echo "FAIL: $* did not show the main window" >&2
    exit 1
  fi
  xwininfo -id "$shown" | grep -E 'Map State: IsViewable' >/dev/null \
    || { echo "FAIL: the main window of $* is not viewable" >&2; exit 1; }
  echo "the main window is shown ($(xwininfo -id "$shown" | sed -n 's/^ *\(Width\|Height\): */\1 /p' | paste -sd' '))"
  kill -TERM -- "-$program_pid"
  for ((i = 0; i < 50; i++)); do kill -0 "$program_pid" 2>/dev/null || break; sleep 0.1; done
  kill -KILL -- "-$program_pid" 2>/dev/null || true
  program_pid=""
}

echo "== first README command: tools/run.sh"
start_display
shows_main_window "$logs/run.log" /root/orvane/tools/run.sh
grep -q "schedule.ini" "$logs/run.log" || { echo "FAIL: run.sh did not say where the schedule file is" >&2; exit 1; }
stop_display
# Everything the install step installs is built by now.
if ! in_root cmake --build /root/orvane/build -- -n | grep -qx "ninja: no work to do."; then
  echo "FAIL: tools/run.sh left part of the default target unbuilt:" >&2
  in_root cmake --build /root/orvane/build -- -n | head -n 20 >&2
  exit 1
fi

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

echo "== the README's install step: tools/install.sh, then tools/uninstall.sh"
# There is no systemd user session in the root: the autostart entry is the way in.
if ! in_root /root/orvane/tools/install.sh >"$logs/install.log" 2>&1; then
  cat "$logs/install.log"
  echo "FAIL: tools/install.sh failed" >&2
  exit 1
fi
cat "$logs/install.log"
home="$root/root"
program_dir="$home/.local/lib/orvane"
entry="$home/.config/autostart/io.github.orvane.Orvane.Reminders.desktop"
manifest="$home/.local/share/orvane/install-manifest.txt"
for file in "$program_dir/orvane" "$program_dir/orvane-reminders"; do
  [[ -x "$file" ]] || { echo "FAIL: $file was not installed" >&2; exit 1; }
done
[[ -L "$home/.local/bin/orvane" ]] || { echo "FAIL: no link in ~/.local/bin" >&2; exit 1; }
grep -qx "Exec=/root/.local/lib/orvane/orvane-reminders" "$entry" \
  || { echo "FAIL: no autostart entry for the installed service at $entry" >&2; exit 1; }
while IFS= read -r path; do
  [[ -e "$root$path" || -L "$root$path" ]] || { echo "FAIL: the manifest lists $path, which is not there" >&2; exit 1; }
done <"$manifest"
start_display
shows_main_window "$logs/installed.log" /root/.local/bin/orvane
stop_display
# The installed service starts on a session bus and keeps its state for the uninstall to remove.
in_root dbus-run-session -- sh -c '/root/.local/lib/orvane/orvane-reminders & pid=$!; sleep 3;
  kill -0 $pid || exit 1; kill $pid; wait $pid; exit 0' >"$logs/installed-reminders.log" 2>&1 \
  || { cat "$logs/installed-reminders.log"; echo "FAIL: the installed reminder service did not stay up" >&2; exit 1; }
[[ -d "$home/.local/state/orvane" ]] || { echo "FAIL: the reminder service kept no state" >&2; exit 1; }
cp "$manifest" "$logs/install-manifest.txt"
printf '[Schedule]\nName1=Kept\nObjective1=after the uninstall\nDate1=1/1/2030\n' >"$program_dir/schedule.ini"
if ! in_root /root/orvane/tools/uninstall.sh >"$logs/uninstall.log" 2>&1; then
  cat "$logs/uninstall.log"
  echo "FAIL: tools/uninstall.sh failed" >&2
  exit 1
fi
cat "$logs/uninstall.log"
while IFS= read -r path; do
  [[ ! -e "$root$path" && ! -L "$root$path" ]] || { echo "FAIL: $path is still there" >&2; exit 1; }
done <"$logs/install-manifest.txt"
for gone in "$manifest" "$entry" "$home/.local/state/orvane" "$program_dir/schedule.ini.lock"; do
  [[ ! -e "$gone" ]] || { echo "FAIL: uninstalling left ${gone#"$root"}" >&2; exit 1; }
done
grep -q "Name1=Kept" "$program_dir/schedule.ini" || { echo "FAIL: uninstalling did not keep schedule.ini" >&2; exit 1; }
grep -q "/root/.local/lib/orvane/schedule.ini" "$logs/uninstall.log" \
  || { echo "FAIL: uninstalling did not say where schedule.ini is" >&2; exit 1; }
[[ "$(find "$home/.local" \( -type f -o -type l \))" == "$program_dir/schedule.ini" ]] \
  || { echo "FAIL: uninstalling left: $(find "$home/.local" \( -type f -o -type l \) | paste -sd' ')" >&2; exit 1; }
echo "PASS: the README's commands work in a new Debian 12 root, in order (logs in $logs)"
