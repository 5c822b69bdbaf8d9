#!/usr/bin/env bash
# Installs Orvane for one user from the build tools/run.sh made, and turns its
# reminders on: where a systemd user session answers, it enables the user unit
# orvane-reminders.service (other companion units are installed, not enabled);
# otherwise it puts the service's autostart entry in ~/.config/autostart, where
# the desktop reads it. Every file it installs is listed in
# PREFIX/share/orvane/install-manifest.txt, which tools/uninstall.sh goes by.
# Usage: tools/install.sh [PREFIX]   (default ~/.local)
# ORVANE_BUILD_DIR names another build folder (default: build/ of this checkout).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=tools/install-common.sh
source "$here/tools/install-common.sh"

prefix="$(checked_prefix "${1:-$HOME/.local}")"
build="${ORVANE_BUILD_DIR:-$here/build}"
if [[ ! -f "$build/CMakeCache.txt" ]]; then
  echo "There is no build in $build: build it first with tools/run.sh." >&2
  exit 1
fi
# Up to date with the checkout (nothing to do right after tools/run.sh).
cmake --build "$build" >/dev/null

manifest="$(manifest_path "$prefix")"
session=""
has_user_session && session=yes
if [[ -n "$session" ]]; then
  autostart=""  # the user unit starts the service
else
  autostart="$(autostart_folder)"
fi

log="$(mktemp)"
trap 'rm -f "$log" "$manifest.new"' EXIT
if ! ORVANE_INSTALL_AUTOSTART_DIR="$autostart" cmake --install "$build" --prefix "$prefix" >"$log" 2>&1; then
  cat "$log" >&2
  echo "Installing into $prefix failed." >&2
  exit 1
fi

# The manifest keeps what an earlier install here put in place too, so that
# uninstalling removes it as well.
mkdir -p "$(dirname "$manifest")"
{
  cat "$build/install_manifest.txt"
  echo
  if [[ -f "$manifest" ]]; then
    while IFS= read -r path; do
      if [[ -e "$path" || -L "$path" ]]; then printf '%s\n' "$path"; fi
    done <"$manifest"
  fi
} | sed '/^$/d' | sort -u >"$manifest.new"
mv -f "$manifest.new" "$manifest"

program_dir="$prefix/lib/orvane"
echo "Orvane is installed in $program_dir, with a link in $prefix/bin and an entry in the application menu."
echo "It keeps your objectives in $program_dir/schedule.ini."

if [[ -n "$session" ]]; then
  # Units outside the folders systemd reads are linked into the user's own.
  while IFS= read -r unit; do
    [[ -n "$unit" ]] || continue
    in_unit_search_path "$(dirname "$unit")" || systemctl --user link "$unit" >/dev/null
  done < <(listed_units "$manifest")
  systemctl --user daemon-reload
  if ! systemctl --user enable orvane-reminders.service || ! systemctl --user restart orvane-reminders.service; then
    echo "The reminder service could not be turned on: see systemctl --user status orvane-reminders.service" >&2
    exit 1
  fi
  # A companion already running goes on with the new program.
  while IFS= read -r unit; do
    name="$(basename "$unit")"
    [[ -z "$unit" || "$name" == orvane-reminders.service ]] || systemctl --user try-restart "$name"
  done < <(listed_units "$manifest")
  echo "Reminders are on: orvane-reminders.service runs in your systemd user session."
else
  echo "Reminders start at each login (autostart entry in $autostart; no systemd user session here)."
  # In a desktop session they start now too; a second start for the same file leaves at once.
  if [[ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ]]; then
    # One still running from an earlier install gives way to the new one.
    mapfile -t old_services < <(processes_running "$(realpath -- "$program_dir")/orvane-reminders")
    if [[ ${#old_services[@]} -gt 0 ]]; then
      kill -TERM "${old_services[@]}" 2>/dev/null || true
      for ((i = 0; i < 50; i++)); do
        [[ -z "$(processes_running "$(realpath -- "$program_dir")/orvane-reminders")" ]] && break
        sleep 0.1
      done
    fi
    setsid "$program_dir/orvane-reminders" </dev/null >/dev/null 2>&1 &
    echo "Reminders are on."
  fi
fi
echo "To uninstall: tools/uninstall.sh $(printf '%q' "$prefix")"
