#!/usr/bin/env bash
# Installs Orvane into a scratch prefix as a user would (cmake --install
# --prefix ~/.local), validates the desktop entry, the icons and the AppStream
# metadata, and starts the program through the entry's Exec line: it must come
# up and stay up, reading the schedule file beside the installed program.
# Then uninstalls by the install manifest: every installed file goes, the
# schedule file stays.
# Usage: test_install.sh BUILD_DIR
set -euo pipefail
build="$(cd "$1" && pwd)"
prefix="$(mktemp -d)"
pid=""
cleanup() { [[ -n "$pid" ]] && kill "$pid" 2>/dev/null; rm -rf "$prefix"; }
trap cleanup EXIT

id=io.github.orvane.Orvane
cmake --install "$build" --prefix "$prefix" >/dev/null
entry="$prefix/share/applications/$id.desktop"
desktop-file-validate "$entry"
entry_value() { sed -n "s/^$1=//p" "$entry"; }
[[ "$(entry_value Icon)" == "$id" ]] || { echo "the entry's Icon is not $id"; exit 1; }
# The program sets its window class to Orvane (tests/gui/tst_desktop_identity).
[[ "$(entry_value StartupWMClass)" == Orvane ]] || { echo "the entry has no StartupWMClass=Orvane"; exit 1; }

icons="$prefix/share/icons/hicolor"
for size in 16 22 24 32 48 64 128 256; do
  icon="$icons/${size}x${size}/apps/$id.png"
  python3 -c 'import struct,sys; d=open(sys.argv[1],"rb").read(26); sys.exit(not (d[:8]==b"\x89PNG\r\n\x1a\n" and struct.unpack(">II",d[16:24])==(int(sys.argv[2]),)*2 and d[25]==6))' "$icon" "$size" \
    || { echo "bad icon $icon (not a ${size} x ${size} PNG with alpha)"; exit 1; }
done
# The SVG is the same drawing as the PNG images: drawn at 64 pixels it matches
# the 64-pixel icon but for the smoothing of edges.
svg="$icons/scalable/apps/$id.svg"
python3 -c 'import sys,xml.etree.ElementTree as T; r=T.parse(sys.argv[1]).getroot(); v=r.get("viewBox","").split(); sys.exit(not (r.tag=="{http://www.w3.org/2000/svg}svg" and len(v)==4 and v[2]==v[3]))' "$svg" \
  || { echo "bad scalable icon $svg"; exit 1; }
rsvg-convert -w 64 -h 64 "$svg" -o "$prefix/svg-64.png"
difference="$( (compare -metric RMSE "$icons/64x64/apps/$id.png" "$prefix/svg-64.png" null: 2>&1 || true) | sed -n 's/.*(\(.*\)).*/\1/p')"
python3 -c 'import sys; sys.exit(not (float(sys.argv[1]) < 0.05))' "$difference" \
  || { echo "the SVG and the 64-pixel icon differ (RMSE $difference)"; exit 1; }
rm "$prefix/svg-64.png"

metainfo="$prefix/share/metainfo/$id.metainfo.xml"
appstreamcli validate --no-net "$metainfo" >/dev/null || { appstreamcli validate --no-net "$metainfo"; exit 1; }
appstreamcli validate-tree --no-net "$prefix" >/dev/null || { appstreamcli validate-tree --no-net "$prefix"; exit 1; }
python3 - "$metainfo" "$id" <<'PY' || { echo "the metadata does not describe the installed entry"; exit 1; }
import sys, xml.etree.ElementTree as T
root = T.parse(sys.argv[1]).getroot()
ok = (root.findtext("id") == sys.argv[2]
      and root.findtext("launchable") == sys.argv[2] + ".desktop"
      and root.find("description") is not None
      and len(root.findall("screenshots/screenshot/image")) >= 1
      and root.find("releases/release[@version='1.0']") is not None)
sys.exit(not ok)
PY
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
kill "$pid" && wait "$pid" 2>/dev/null || true
pid=""
echo "installed program started from its desktop entry"

# Uninstalling as the README says: every file the install put there goes.
manifest="$build/install_manifest.txt"
installed="$(cd "$prefix" && find . \( -type f -o -type l \) ! -name schedule.ini | sed "s|^\.|$prefix|" | sort)"
listed="$(sort "$manifest")"
[[ "$installed" == "$listed" ]] || { echo "the install manifest does not list what was installed:"; diff <(echo "$listed") <(echo "$installed"); exit 1; }
xargs -d '\n' rm -f -- < "$manifest"
left="$(cd "$prefix" && find . \( -type f -o -type l \))"
[[ "$left" == "./lib/orvane/schedule.ini" ]] || { echo "uninstalling left: $left"; exit 1; }
echo "uninstalled by the manifest; the schedule file stays"
