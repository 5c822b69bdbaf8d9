#!/usr/bin/env bash
# Removes what tools/install.sh installed at PREFIX: it turns off the user
# units (orvane-*.service) and stops the companions, then removes every file
# the install manifest lists, the schedule's lock file, temporary files a
# killed save left, and what the reminder service kept for this schedule. The
# schedule file itself stays, and it says where.
# It refuses while Orvane runs from PREFIX or holds the schedule's lock, and
# removes nothing when the manifest lists a path outside PREFIX (other than
# Orvane's own autostart entries).
# Usage: tools/uninstall.sh [PREFIX]   (default ~/.local)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=tools/install-common.sh
source "$here/tools/install-common.sh"

prefix="$(checked_prefix "${1:-$HOME/.local}")"
manifest="$(manifest_path "$prefix")"
if [[ ! -f "$manifest" ]]; then
  echo "Nothing to uninstall: $manifest is missing (tools/install.sh did not install into $prefix)." >&2
  exit 1
fi

# Whether a listed path may be removed: under the prefix, also once its folders'
# links are followed, or one of Orvane's entries in the autostart folder.
real_prefix="$(realpath -m -- "$prefix")"
removable() {
  local path="$1"
  [[ "$path" == /* && "$path" != *[[:cntrl:]]* && "/$path/" != */../* && "/$path/" != */./* ]] || return 1
  if [[ "$(dirname "$path")" == "$(autostart_folder)" && "$(basename "$path")" == io.github.orvane.Orvane*.desktop ]]; then
    return 0
  fi
  [[ "$path" == "$prefix"/* && "$(realpath -m -- "$(dirname "$path")")/" == "$real_prefix"/* ]]
}

listed=()
while IFS= read -r path; do
  [[ -n "$path" ]] || continue
  if ! removable "$path"; then
    echo "Nothing removed: the manifest $manifest lists $(printf '%q' "$path"), which is not Orvane's to remove." >&2
    exit 1
  fi
  listed+=("$path")
done <"$manifest"

program_dir="$prefix/lib/orvane"
schedule="$program_dir/schedule.ini"
real_dir="$(realpath -m -- "$program_dir")"

# A running Orvane would lose its program under it, and save again after this.
running="$(processes_running "$real_dir/orvane")"
if [[ -n "$running" ]]; then
  echo "Orvane is running from $program_dir (process $(echo "$running" | paste -sd' ')): close it, then uninstall." >&2
  exit 1
fi
lock="$(realpath -m -- "$schedule").lock"
if [[ -e "$lock" ]]; then
  # Held until the end of this script, so no save starts while the files go.
  exec {lock_fd}<"$lock"
  if ! flock -n -x "$lock_fd"; then
    echo "Orvane is changing $schedule (its lock $lock is held): close it, then uninstall." >&2
    exit 1
  fi
fi

# The units go first, while their files are still there to be read.
session=""
has_user_session && session=yes
units=()
while IFS= read -r unit; do
  [[ -n "$unit" ]] && units+=("$(basename "$unit")")
done < <(printf '%s\n' "${listed[@]}" | grep -E '/share/systemd/user/orvane-[^/]*\.service$' | sort -u || true)
if [[ -n "$session" && ${#units[@]} -gt 0 ]]; then
  systemctl --user disable --now "${units[@]}" || echo "systemctl could not turn off ${units[*]}; their links are removed below." >&2
fi
# Links left by an enable in a session that is not here now (or not answering).
units_config="$(xdg_folder "${XDG_CONFIG_HOME:-}" "$HOME/.config")/systemd/user"
if [[ -d "$units_config" && ${#units[@]} -gt 0 ]]; then
  for name in "${units[@]}"; do
    while IFS= read -r -d '' link; do
      target="$(readlink -- "$link")"
      [[ "$target" == "$prefix"/* || "$target" == "$real_prefix"/* ]] && rm -f -- "$link"
    done < <(find "$units_config" -maxdepth 2 -type l -name "$name" -print0)
  done
fi
# Companions started by their autostart entries, or by hand.
companions=()
for path in "${listed[@]}"; do
  [[ "$(dirname "$path")" == "$program_dir" && "$(basename "$path")" == orvane-* ]] \
    && companions+=("$real_dir/$(basename "$path")")
done
if [[ ${#companions[@]} -gt 0 ]]; then
  mapfile -t pids < <(processes_running "${companions[@]}")
  if [[ ${#pids[@]} -gt 0 ]]; then
    kill -TERM "${pids[@]}" 2>/dev/null || true
    for ((i = 0; i < 50; i++)); do
      [[ -z "$(processes_running "${companions[@]}")" ]] && break
      sleep 0.1
    done
  fi
fi

for path in "${listed[@]}"; do
  rm -f -- "$path"
done
[[ -n "$session" ]] && systemctl --user daemon-reload

# What the program and its companions leave beside the schedule.
rm -f -- "$program_dir/schedule.ini.lock" "$program_dir"/.schedule.ini.orvane-save-*
# What the reminder service kept for this schedule: files named by its hash.
state="$(state_folder)"
id="$(printf '%s' "$real_dir/schedule.ini" | sha256sum | cut -c1-16)"
if [[ -d "$state" ]]; then
  rm -f -- "$state"/*"$id"*
  rmdir -- "$state" 2>/dev/null || echo "Kept $state: it holds the state of another Orvane install."
fi
rm -f -- "$manifest"
rmdir -- "$(dirname "$manifest")" "$program_dir" 2>/dev/null || true

echo "Orvane is uninstalled from $prefix."
if [[ -e "$schedule" || -L "$schedule" ]]; then
  echo "Your objectives are still in $schedule: delete it yourself once you no longer want them."
fi
