#!/usr/bin/env bash
# tools/install.sh and tools/uninstall.sh in a scratch home, with a stand-in
# systemctl on PATH: with and without a systemd user session, what uninstalling
# removes and keeps, and when it refuses.
# Usage: test_install_script.sh BUILD_DIR
set -euo pipefail
ORVANE_BUILD_DIR="$(cd "$1" && pwd)"
export ORVANE_BUILD_DIR
source_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
install="$source_dir/tools/install.sh"
uninstall="$source_dir/tools/uninstall.sh"
top="$(mktemp -d)"
background=()
cleanup() {
  local pid
  for pid in "${background[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$top"
}
trap cleanup EXIT

failures=0
fail() { echo "FAIL [$case_name]: $*"; failures=$((failures + 1)); }
expect_file() { [[ -e "$1" || -L "$1" ]] || fail "missing $1"; }
expect_gone() { [[ ! -e "$1" && ! -L "$1" ]] || fail "still there: $1"; }
expect_in() { grep -qF -- "$2" "$1" || { fail "$1 does not say: $2"; sed 's/^/    /' "$1"; }; }

# A fresh home with its own XDG folders, prefix and systemctl log.
sandbox() {  # sandbox NAME SESSION(yes|none)
  case_name="$1"
  local home="$top/$1"
  mkdir -p "$home"
  export HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_STATE_HOME="$home/state" XDG_DATA_HOME="$home/data"
  unset DBUS_SESSION_BUS_ADDRESS XDG_DATA_DIRS
  prefix="$home/prefix"
  units="$prefix/share/systemd/user"
  program_dir="$prefix/lib/orvane"
  manifest="$prefix/share/orvane/install-manifest.txt"
  export STAND_IN_SYSTEMCTL_LOG="$home/systemctl.log" STAND_IN_UNIT_DIR="$units"
  export STAND_IN_SESSION="$2" PATH="$source_dir/tests/install/bin:$PATH"
  : >"$STAND_IN_SYSTEMCTL_LOG"
  out="$home/out"
}

run() {  # run EXPECTED_STATUS COMMAND...: output in $out
  local want="$1" status=0
  shift
  "$@" >"$out" 2>&1 || status=$?
  [[ "$status" == "$want" ]] || { fail "$(basename "$1") ended with $status, not $want"; sed 's/^/    /' "$out"; }
}

# Every file under the prefix but the schedule is in the manifest, and the reverse.
check_manifest() {
  local listed installed
  listed="$(grep -v "^$XDG_CONFIG_HOME/" "$manifest" | sort)"
  installed="$(find "$prefix" \( -type f -o -type l \) ! -name schedule.ini ! -path "$manifest" | sort)"
  [[ "$listed" == "$installed" ]] || fail "manifest and installed files differ: $(diff <(echo "$listed") <(echo "$installed") | tr '\n' ' ')"
  [[ "$(sort -u "$manifest" | wc -l)" == "$(wc -l <"$manifest")" ]] || fail "the manifest lists a file twice"
}

# What a run of the program and the reminder service leaves behind.
leave_runtime_files() {
  printf '[Schedule]\nName1=Kept\nObjective1=safe\nDate1=1/1/2020\n' >"$program_dir/schedule.ini"
  : >"$program_dir/schedule.ini.lock"
  : >"$program_dir/.schedule.ini.orvane-save-999999-abcdef"
  local id
  id="$(printf '%s' "$(realpath "$program_dir")/schedule.ini" | sha256sum | cut -c1-16)"
  mkdir -p "$XDG_STATE_HOME/orvane"
  : >"$XDG_STATE_HOME/orvane/reminders-$id.json"
  : >"$XDG_STATE_HOME/orvane/reminders-$id.lock"
}

check_uninstalled() {
  local path
  while IFS= read -r path; do expect_gone "$path"; done <"$top/listed"
  expect_gone "$manifest"
  expect_gone "$program_dir/schedule.ini.lock"
  expect_gone "$program_dir/.schedule.ini.orvane-save-999999-abcdef"
  expect_gone "$XDG_STATE_HOME/orvane"
  expect_file "$program_dir/schedule.ini"
  grep -q 'Name1=Kept' "$program_dir/schedule.ini" || fail "the schedule changed"
  expect_in "$out" "$program_dir/schedule.ini"
  [[ -z "$(find "$prefix" \( -type f -o -type l \) ! -name schedule.ini)" ]] || fail "left: $(find "$prefix" -type f)"
}

# With a user session: the reminder unit is enabled, no autostart entry is made,
# and uninstalling turns every unit off before their files go.
sandbox session yes
run 0 "$install" "$prefix"
check_manifest
expect_file "$program_dir/orvane"
expect_file "$program_dir/orvane-reminders"
expect_file "$prefix/bin/orvane"
expect_file "$units/orvane-reminders.service"
grep -q "^ExecStart=$program_dir/orvane-reminders$" "$units/orvane-reminders.service" || fail "the unit does not run the installed service"
expect_in "$STAND_IN_SYSTEMCTL_LOG" "enable orvane-reminders.service | orvane-reminders.service:present"
expect_in "$STAND_IN_SYSTEMCTL_LOG" "restart orvane-reminders.service"
grep -E '^enable' "$STAND_IN_SYSTEMCTL_LOG" | grep -v ' orvane-reminders.service |' && fail "enabled another unit"
[[ "$(grep -n daemon-reload "$STAND_IN_SYSTEMCTL_LOG" | head -1 | cut -d: -f1)" -lt \
   "$(grep -n '^enable' "$STAND_IN_SYSTEMCTL_LOG" | cut -d: -f1)" ]] || fail "enabled before systemd read the new unit"
expect_gone "$XDG_CONFIG_HOME/autostart"
[[ -z "$(find "$prefix" -name '*.desktop' -path '*autostart*')" ]] || fail "an autostart entry under the prefix"
expect_in "$out" "Reminders are on"
# A companion unit installed beside it is turned off by the uninstall too,
# once, even where the manifest lists it twice.
[[ -f "$units/orvane-sync.service" ]] || printf '[Service]\nExecStart=/bin/true\n' >"$units/orvane-sync.service"
echo "$units/orvane-sync.service" >>"$manifest"
cp "$manifest" "$top/listed"
leave_runtime_files
run 0 "$uninstall" "$prefix"
expect_in "$STAND_IN_SYSTEMCTL_LOG" \
  "disable --now orvane-reminders.service orvane-sync.service | orvane-reminders.service:present orvane-sync.service:present"
expect_gone "$XDG_CONFIG_HOME/systemd/user/default.target.wants/orvane-reminders.service"
tail -n 1 "$STAND_IN_SYSTEMCTL_LOG" | grep -q daemon-reload || fail "systemd was not told the units are gone"
check_uninstalled

# A prefix outside the folders systemd reads: its units are linked first.
sandbox linked yes
run 0 "$install" "$prefix"
expect_in "$STAND_IN_SYSTEMCTL_LOG" "link $units/orvane-reminders.service"
[[ "$(readlink "$XDG_CONFIG_HOME/systemd/user/orvane-reminders.service")" == "$units/orvane-reminders.service" ]] \
  || fail "the unit was not linked"
cp "$manifest" "$top/listed"
run 0 "$uninstall" "$prefix"
expect_gone "$XDG_CONFIG_HOME/systemd/user/orvane-reminders.service"
# In the user's own data folder no link is needed.
sandbox data_home yes
export XDG_DATA_HOME="$prefix/share"
run 0 "$install" "$prefix"
grep -q '^link' "$STAND_IN_SYSTEMCTL_LOG" && fail "linked a unit systemd reads anyway"
run 0 "$uninstall" "$prefix"

# Without a user session: the autostart entry goes where the desktop reads it,
# and uninstalling also removes links a session enable left behind.
sandbox no_session none
run 0 "$install" "$prefix"
check_manifest
entry="$XDG_CONFIG_HOME/autostart/io.github.orvane.Orvane.Reminders.desktop"
expect_file "$entry"
grep -qx "Exec=$program_dir/orvane-reminders" "$entry" || fail "the autostart entry does not start the installed service"
grep -qxF "$entry" "$manifest" || fail "the autostart entry is not in the manifest"
[[ -z "$(find "$prefix" -path '*autostart*')" ]] || fail "an autostart entry under the prefix"
grep -Eq '^(enable|link|restart)' "$STAND_IN_SYSTEMCTL_LOG" && fail "asked systemd to start something"
expect_in "$out" "autostart entry in $XDG_CONFIG_HOME/autostart"
mkdir -p "$XDG_CONFIG_HOME/systemd/user/default.target.wants"
ln -s "$units/orvane-reminders.service" "$XDG_CONFIG_HOME/systemd/user/default.target.wants/orvane-reminders.service"
ln -s /elsewhere/orvane-reminders.service "$XDG_CONFIG_HOME/systemd/user/orvane-reminders.service"
: >"$XDG_CONFIG_HOME/autostart/other.desktop"
cp "$manifest" "$top/listed"
leave_runtime_files
: >"$XDG_STATE_HOME/orvane/reminders-0123456789abcdef.json"  # another install's
run 0 "$uninstall" "$prefix"
expect_gone "$XDG_CONFIG_HOME/systemd/user/default.target.wants/orvane-reminders.service"
expect_file "$XDG_CONFIG_HOME/systemd/user/orvane-reminders.service"
expect_file "$XDG_CONFIG_HOME/autostart/other.desktop"
expect_file "$XDG_STATE_HOME/orvane/reminders-0123456789abcdef.json"
[[ "$(ls "$XDG_STATE_HOME/orvane")" == reminders-0123456789abcdef.json ]] || fail "state left: $(ls "$XDG_STATE_HOME/orvane")"
expect_in "$out" "Kept $XDG_STATE_HOME/orvane"
rm -r "$XDG_STATE_HOME/orvane"
check_uninstalled

# Installing twice lists each file once, and one uninstall removes it all.
sandbox twice none
run 0 "$install" "$prefix"
run 0 "$install" "$prefix"
check_manifest
cp "$manifest" "$top/listed"
leave_runtime_files
run 0 "$uninstall" "$prefix"
check_uninstalled

# In a desktop session without systemd the install starts the service at once,
# a second install replaces it, and uninstalling stops it before its files go.
sandbox running_service none
export DBUS_SESSION_BUS_ADDRESS="unix:path=$HOME/no-bus"
service_pid() {  # the reminder service this install started, once it holds its lock
  local pid i
  for ((i = 0; i < 50; i++)); do
    pid="$(find /proc -mindepth 2 -maxdepth 2 -name exe -lname "$program_dir/orvane-reminders*" -printf '%h\n' 2>/dev/null \
           | sed 's|/proc/||' | head -n 1)"
    [[ -n "$pid" ]] && compgen -G "$XDG_STATE_HOME/orvane/reminders-*.lock" >/dev/null && { echo "$pid"; return; }
    sleep 0.1
  done
}
run 0 "$install" "$prefix"
expect_in "$out" "Reminders are on."
first="$(service_pid)"
[[ -n "$first" ]] && background+=("$first") || fail "the install did not start the reminder service"
run 0 "$install" "$prefix"
second="$(service_pid)"
[[ -n "$second" ]] && background+=("$second")
[[ -n "$second" && "$second" != "$first" ]] || fail "the second install did not replace the running service"
# A process that ended but was not reaped yet has no image any more.
runs() { readlink "/proc/$1/exe" >/dev/null 2>&1; }
runs "$first" && fail "the earlier service still runs"
run 0 "$uninstall" "$prefix"
[[ -n "$second" ]] && runs "$second" && fail "the running reminder service was not stopped"
expect_gone "$XDG_STATE_HOME/orvane"
unset DBUS_SESSION_BUS_ADDRESS

# Refusals: nothing is removed.
refused() {  # refused MESSAGE: the uninstall failed, saying MESSAGE, and removed nothing
  run 1 "$uninstall" "$prefix"
  expect_in "$out" "$1"
  local path
  while IFS= read -r path; do expect_file "$path"; done <"$top/listed"
  expect_file "$manifest"
  grep -q '^disable' "$STAND_IN_SYSTEMCTL_LOG" && fail "turned units off"
  return 0
}
sandbox refusals yes
run 0 "$install" "$prefix"
cp "$manifest" "$top/listed"
printf '[Schedule]\n' >"$program_dir/schedule.ini"
: >"$program_dir/schedule.ini.lock"

case_name="lock held"
# One process holds the lock, so that ending it drops the lock.
python3 -c 'import fcntl, sys, time; f = open(sys.argv[1]); fcntl.flock(f, fcntl.LOCK_EX); time.sleep(30)' \
  "$program_dir/schedule.ini.lock" &
background+=($!)
for ((i = 0; i < 50; i++)); do flock -n "$program_dir/schedule.ini.lock" true || break; sleep 0.1; done
refused "its lock $program_dir/schedule.ini.lock is held"
kill "${background[-1]}"; wait "${background[-1]}" 2>/dev/null || true

case_name="program running"
QT_QPA_PLATFORM=offscreen "$program_dir/orvane" >/dev/null 2>&1 &
program_pid=$!
background+=("$program_pid")
for ((i = 0; i < 50; i++)); do [[ "$(readlink "/proc/$program_pid/exe")" == "$program_dir/orvane" ]] && break; sleep 0.1; done
refused "Orvane is running from $program_dir (process $program_pid)"
kill "$program_pid"; wait "$program_pid" 2>/dev/null || true

for outside in "$top/outside-file" "$prefix/../outside-file" "$prefix/lib/../../outside-file" "relative/file" \
               "$XDG_CONFIG_HOME/autostart/someone-else.desktop"; do
  case_name="manifest lists $outside"
  : >"$top/outside-file"
  cp "$top/listed" "$manifest"
  printf '%s\n' "$outside" >>"$manifest"
  refused "which is not Orvane's to remove"
  expect_file "$top/outside-file"
done
case_name="manifest lists a file under a link out of the prefix"
mkdir -p "$top/elsewhere" && : >"$top/elsewhere/file"
ln -sfn "$top/elsewhere" "$prefix/share/escape"
cp "$top/listed" "$manifest"
echo "$prefix/share/escape/file" >>"$manifest"
refused "which is not Orvane's to remove"
expect_file "$top/elsewhere/file"
cp "$top/listed" "$manifest"
rm "$prefix/share/escape"

case_name="prefix with a line break"
for script in "$install" "$uninstall"; do
  run 1 "$script" "$top/two"$'\n'"lines"
  expect_in "$out" "line break"
  expect_gone "$top/two"
done

case_name="nothing installed"
run 1 "$uninstall" "$top/never-installed"
expect_in "$out" "Nothing to uninstall"

case_name="refusals, then the uninstall"
run 0 "$uninstall" "$prefix"
expect_gone "$manifest"

if [[ $failures -gt 0 ]]; then
  echo "$failures failures"
  exit 1
fi
echo "install and uninstall scripts: all cases pass"
