#!/usr/bin/env bash
# Installs what is missing, builds Orvane and runs the whole test suite:
# the lint checks (tools/lint.sh), unit, widget, oracle, install and end-to-end tests; the unit and widget tests
# again under AddressSanitizer and UndefinedBehaviorSanitizer; the fuzzers for a bounded time.
# Usage: tools/test.sh                  the whole suite, as CI runs it
#        tools/test.sh --quick [--lint] one build, then the unit, widget and oracle tests (and the lint checks)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs=$(( $(nproc) > 4 ? 4 : $(nproc) ))
fuzz_seconds="${ORVANE_FUZZ_SECONDS:-60}"

quick="" lint=""
for arg in "$@"; do
  case "$arg" in
    --quick) quick=yes ;;
    --lint) lint=yes ;;
    *) echo "usage: tools/test.sh [--quick [--lint]]" >&2; exit 2 ;;
  esac
done
if [[ -n "$lint" && -z "$quick" ]]; then
  echo "--lint goes with --quick (the whole suite always runs the lint checks)" >&2
  exit 2
fi
started=$SECONDS

"$here/tools/setup.sh" test

echo "== build"
cmake -S "$here" -B "$here/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON -DORVANE_BENCH=ON \
  -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
cmake --build "$here/build" -j "$jobs"

if [[ -n "$quick" ]]; then
  if [[ -n "$lint" ]]; then
    echo "== lint"
    "$here/tools/lint.sh" "$here/build"
  fi
  echo "== unit, widget and oracle tests"
  ctest --test-dir "$here/build" --output-on-failure -j "$jobs" --timeout 600 -L '^(unit|gui|oracle)$'
  echo "== quick tests passed in $((SECONDS - started)) s (the whole suite: tools/test.sh)"
  exit 0
fi

echo "== lint"
"$here/tools/lint.sh" "$here/build"

echo "== tests"
ctest --test-dir "$here/build" --output-on-failure -j "$jobs" --timeout 600

echo "== sanitizers"
cmake -S "$here" -B "$here/build-asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORVANE_SANITIZE=ON -DBUILD_TESTING=ON -DORVANE_BENCH=OFF >/dev/null
cmake --build "$here/build-asan" -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir "$here/build-asan" --output-on-failure -j "$jobs" --timeout 600 -LE e2e

if [[ -f "$here/fuzz/CMakeLists.txt" ]]; then
  echo "== fuzzing (${fuzz_seconds} s per target)"
  CC=clang CXX=clang++ cmake -S "$here" -B "$here/build-fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DORVANE_FUZZ=ON -DBUILD_TESTING=OFF -DORVANE_BENCH=OFF >/dev/null
  cmake --build "$here/build-fuzz" -j "$jobs" --target orvane_fuzzers
  for fuzzer in "$here"/build-fuzz/fuzz/fuzz_*; do
    [[ -x "$fuzzer" ]] || continue
    corpus="$here/build-fuzz/corpus/$(basename "$fuzzer")"
    mkdir -p "$corpus"
    log="$here/build-fuzz/$(basename "$fuzzer").log"
    if ! "$fuzzer" -max_total_time="$fuzz_seconds" -timeout=10 -rss_limit_mb=2048 "$corpus" "$here/fuzz/seeds" >"$log" 2>&1; then
      tail -n 60 "$log"
      echo "$(basename "$fuzzer") found a fault: see $log" >&2
      exit 1
    fi
    grep -E '^Done ' "$log" | sed "s/^/$(basename "$fuzzer"): /"
  done
fi
echo "== all tests passed"
