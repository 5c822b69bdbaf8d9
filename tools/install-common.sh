# shellcheck shell=bash
# What tools/install.sh and tools/uninstall.sh share: the prefix, the places a
# user's session reads, and the user's systemd. Sourced, not run.

# Prints PREFIX as an absolute, normalised path; refuses one that holds a
# line break or other control character, since every installed path is one
# line of the manifest.
checked_prefix() {
  local prefix="$1"
  if [[ -z "$prefix" || "$prefix" == *[[:cntrl:]]* ]]; then
    echo "refusing the prefix $(printf '%q' "$prefix"): it is empty or holds a line break or control character" >&2
    return 1
  fi
  [[ "$prefix" == /* ]] || prefix="$PWD/$prefix"
  realpath -m -s -- "$prefix"
}

# An XDG base folder: the variable when it holds an absolute path, else the default.
xdg_folder() {  # xdg_folder VALUE DEFAULT
  if [[ "$1" == /* ]]; then printf '%s\n' "$1"; else printf '%s\n' "$2"; fi
}

autostart_folder() { echo "$(xdg_folder "${XDG_CONFIG_HOME:-}" "$HOME/.config")/autostart"; }
# Where the reminder service keeps what it has announced.
state_folder() { echo "$(xdg_folder "${XDG_STATE_HOME:-}" "$HOME/.local/state")/orvane"; }

manifest_path() { echo "$1/share/orvane/install-manifest.txt"; }

# Whether a systemd user session answers (systemctl --user works).
has_user_session() {
  command -v systemctl >/dev/null 2>&1 && systemctl --user show-environment >/dev/null 2>&1
}

# Whether the user's systemd finds units in FOLDER without a link.
in_unit_search_path() {
  local folder="$1" data_dirs dir
  [[ "$folder" == "$(xdg_folder "${XDG_DATA_HOME:-}" "$HOME/.local/share")/systemd/user" ]] && return 0
  IFS=: read -r -a data_dirs <<<"${XDG_DATA_DIRS:-/usr/local/share:/usr/share}"
  for dir in "${data_dirs[@]}"; do
    [[ "$folder" == "$dir/systemd/user" ]] && return 0
  done
  [[ "$folder" == /etc/systemd/user || "$folder" == /usr/lib/systemd/user ]]
}

# The user units (orvane-*.service) a manifest lists, one a line.
listed_units() {
  grep -E '/share/systemd/user/orvane-[^/]*\.service$' "$1" || true
}

# Ids of this user's processes that run one of the executables given.
processes_running() {
  local dir exe wanted
  # A running image whose file was replaced or removed reads "PATH (deleted)".
  while read -r dir exe; do
    for wanted in "$@"; do
      [[ "$exe" == "$wanted" || "$exe" == "$wanted (deleted)" ]] && echo "${dir#/proc/}"
    done
  done < <(find /proc -mindepth 2 -maxdepth 2 -name exe -printf '%h %l\n' 2>/dev/null)
  return 0
}
