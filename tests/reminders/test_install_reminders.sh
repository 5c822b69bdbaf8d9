#!/usr/bin/env bash
# Installs Orvane into a scratch prefix as a user would and checks the
# reminder service: installed beside the program, a systemd user unit and an
# autostart entry that name it by its installed path, and a start through the
# unit's ExecStart line that announces a due objective on a private bus.
# Usage: test_install_reminders.sh BUILD_DIR
set -euo pipefail
build="$1"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
prefix="$(mktemp -d)"
cleanup() { rm -rf "$prefix"; }
trap cleanup EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null
unit="$prefix/share/systemd/user/orvane-reminders.service"
entry="$prefix/etc/xdg/autostart/io.github.orvane.Orvane.Reminders.desktop"
[[ -f "$unit" ]] || { echo "no unit at $unit"; exit 1; }
[[ -f "$entry" ]] || { echo "no autostart entry at $entry"; exit 1; }
desktop-file-validate "$entry"

exec_start="$(sed -n 's/^ExecStart=//p' "$unit")"
autostart_exec="$(sed -n 's/^Exec=//p' "$entry")"
program_exec="$(sed -n 's/^Exec=//p' "$prefix/share/applications/io.github.orvane.Orvane.desktop")"
[[ "$exec_start" == "$prefix"/* && -x "$exec_start" ]] || { echo "ExecStart does not name the installed service: $exec_start"; exit 1; }
[[ "$autostart_exec" == "$exec_start" ]] || { echo "the autostart entry names $autostart_exec"; exit 1; }
[[ "$(dirname "$exec_start")" == "$(dirname "$program_exec")" ]] || { echo "the service is not beside the program"; exit 1; }
grep -q "^WantedBy=graphical-session.target$" "$unit" && grep -q "^PartOf=graphical-session.target$" "$unit" || { echo "the unit cannot be enabled"; exit 1; }
if command -v systemd-analyze >/dev/null; then
  # Checks the unit's syntax and that its ExecStart exists.
  systemd-analyze verify "$unit"
fi

printf '[Schedule]\r\nName1=Installed\r\nObjective1=works\r\nDate1=1/1/2020\r\n' > "$(dirname "$exec_start")/schedule.ini"
export HOME="$prefix/home" XDG_STATE_HOME="$prefix/state" DBUS_SYSTEM_BUS_ADDRESS="unix:path=$prefix/no-bus"
mkdir -p "$HOME"
cd /
dbus-run-session -- bash -c '
  set -euo pipefail
  record="$1/notifications.jsonl"
  /usr/bin/python3 "$2" "$record" & fake=$!
  for _ in $(seq 100); do
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.NameHasOwner string:org.freedesktop.Notifications | grep -q "boolean true" && break
    sleep 0.1
  done
  $3 & service=$!
  for _ in $(seq 100); do
    grep -q "\"summary\": \"Installed\"" "$record" 2>/dev/null && break
    sleep 0.1
  done
  kill -0 "$service" || { echo "the service did not stay up"; exit 1; }
  kill "$service" "$fake"
  grep -q "\"summary\": \"Installed\"" "$record" || { echo "the installed service announced nothing"; exit 1; }
  # Servers that do not look icons up by name get the installed file.
  icon="$(/usr/bin/python3 -c "import json,sys; print(json.loads(open(sys.argv[1]).readline())[\"hints\"].get(\"image-path\", \"\"))" "$record")"
  [[ "$icon" == */share/icons/hicolor/*/apps/io.github.orvane.Orvane.png && -f "$icon" ]] \
    || { echo "no installed icon file in the image-path hint: $icon"; exit 1; }
' bash "$prefix" "$here/fake_notifications.py" "$exec_start"
echo "installed reminder service started from its unit's ExecStart and announced"
