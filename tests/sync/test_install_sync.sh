#!/usr/bin/env bash
# Installs Orvane into a scratch prefix as a user would and checks the sync
# companion: installed beside the program, a systemd user unit that names it by
# its installed path and that no install step enables, and a first start that
# says in one line what it lacks.
# Usage: test_install_sync.sh BUILD_DIR
set -euo pipefail
build="$1"
prefix="$(mktemp -d)"
cleanup() { rm -rf "$prefix"; }
trap cleanup EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null
unit="$prefix/share/systemd/user/orvane-sync.service"
[[ -f "$unit" ]] || { echo "no unit at $unit"; exit 1; }
exec_start="$(sed -n 's/^ExecStart=//p' "$unit")"
program_exec="$(sed -n 's/^Exec=//p' "$prefix/share/applications/io.github.orvane.Orvane.desktop")"
[[ "$exec_start" == "$prefix"/* && -x "$exec_start" ]] || { echo "ExecStart does not name the installed sync: $exec_start"; exit 1; }
[[ "$(dirname "$exec_start")" == "$(dirname "$program_exec")" ]] || { echo "the sync is not beside the program"; exit 1; }
grep -q '^WantedBy=default.target$' "$unit" || { echo "the unit cannot be enabled"; exit 1; }
if find "$prefix" -path '*.wants/*' | grep -q .; then
  echo "the install enabled a unit:"; find "$prefix" -path '*.wants/*'; exit 1
fi
grep -qx "$unit" "$build/install_manifest.txt" || { echo "the unit is not in the install manifest"; exit 1; }
if command -v systemd-analyze >/dev/null; then
  systemd-analyze verify "$unit"
fi

# Without settings: exit 1 and one line naming the settings file.
export HOME="$prefix/home" XDG_CONFIG_HOME="$prefix/config" XDG_STATE_HOME="$prefix/state"
mkdir -p "$HOME"
set +e
"$exec_start" --once >"$prefix/out" 2>"$prefix/err"
status=$?
set -e
[[ $status -eq 1 ]] || { echo "exit $status without settings"; exit 1; }
[[ ! -s "$prefix/out" && $(wc -l <"$prefix/err") -eq 1 ]] || { echo "not one line:"; cat "$prefix/out" "$prefix/err"; exit 1; }
grep -q "$prefix/config/orvane/sync.conf" "$prefix/err" || { echo "the line does not name the settings:"; cat "$prefix/err"; exit 1; }
[[ $(stat -c %a "$prefix/state/orvane") == 700 ]] || { echo "the state folder is not the user's alone"; exit 1; }
[[ ! -e "$(dirname "$exec_start")/schedule.ini" ]] || { echo "a schedule file was made"; exit 1; }
echo "installed sync: unit not enabled, beside the program, one line without settings"
