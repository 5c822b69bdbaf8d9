#!/usr/bin/env bash
# Installs what is missing, builds Orvane and starts it.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$here/tools/setup.sh" build
cmake -S "$here" -B "$here/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANE_BENCH=OFF >/dev/null
cmake --build "$here/build" --target orvane
exec "$here/build/src/orvane"
