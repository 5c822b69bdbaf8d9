#!/usr/bin/env bash
# Installs Orvane into a scratch prefix as a user would (cmake --install
# --prefix ~/.local), validates the desktop entry and the icons, and starts the
# program through the entry's Exec line: it must come up and stay up, reading
# the schedule file beside the installed program.
# Usage: test_install.sh BUILD_DIR
set -euo pipefail
build="$1"
prefix="$(mktemp -d)"
pid=""
cleanup() { [[ -n "$pid" ]] && kill "$pid" 2>/dev/null; rm -rf "$prefix"; }
trap cleanup EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null
entry="$prefix/share/applications/io.github.orvane.Orvane.desktop"
desktop-file-validate "$entry"
for size in 16 32; do
  icon="$prefix/share/icons/hicolor/${size}x${size}/apps/io.github.orvane.Orvane.png"
  python3 -c 'import struct,sys; d=open(sys.argv[1],"rb").read(24); sys.exit(not (d[:8]==b"\x89PNG\r\n\x1a\n" and struct.unpack(">II",d[16:24])==(int(sys.argv[2]),)*2))' "$icon" "$size" \
    || { echo "bad icon $icon"; exit 1; }
done
[[ -L "$prefix/bin/orvane" && -x "$prefix/bin/orvane" ]] || { echo "no link in bin"; exit 1; }

exec_line="$(sed -n 's/^Exec=//p' "$entry")"
program_dir="$(dirname "$exec_line")"
[[ "$exec_line" == "$prefix"/* && -x "$exec_line" ]] || { echo "Exec does not name the installed program: $exec_line"; exit 1; }
printf '[Schedule]\r\nName1=Installed\r\nObjective1=works\r\nDate1=1/1/2020\r\n' > "$program_dir/schedule.ini"

cd /
QT_QPA_PLATFORM=offscreen $exec_line &
pid=$!
sleep 2
kill -0 "$pid" 2>/dev/null || { echo "the program did not stay up"; exit 1; }
echo "installed program started from its desktop entry"
