#!/usr/bin/env bash
# Checks the sources' form: the layers' includes, the layout .editorconfig asks
# for, clang-format's style and clang-tidy's checks (.clang-format, .clang-tidy).
# Usage: tools/lint.sh [BUILD_DIR]   BUILD_DIR: a built tree configured with
# -DCMAKE_EXPORT_COMPILE_COMMANDS=ON (default: build)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$here/build}"
cd "$here"
# The files checked are the ones git tracks.
command -v git >/dev/null || { echo "lint: needs git (tools/setup.sh test installs it)" >&2; exit 1; }
jobs=$(( $(nproc) > 4 ? 4 : $(nproc) ))
failed=0
fail() { echo "lint: $*" >&2; failed=1; }

# Each layer includes only from itself and the layers below it. The program's
# entry, src/program/main.cpp, composes the layers and may include them all.
layer_rule() {  # folder, pattern of includes it must not have
  local hits
  hits=$(grep -nE "#include [<\"]($2)" -r "src/$1" || true)
  [[ -z "$hits" ]] || fail "src/$1 reaches up:"$'\n'"$hits"
}
layer_rule platform 'storage/|app/|windows/|reminders/|Qt(Gui|Widgets)/|Q(Widget|Application|GuiApplication)\b'
layer_rule storage 'app/|windows/|reminders/|Qt(Gui|Widgets)/|Q(Widget|Application|GuiApplication)\b'
layer_rule app 'windows/'
layer_rule reminders 'app/|windows/|Qt(Widgets)/|QWidget\b'
layer_rule sync 'app/|windows/|reminders/|Qt(Gui|Widgets)/|QWidget\b'

# .editorconfig: LF line ends, a final line end, no blanks at line ends, no tabs in code.
mapfile -t texts < <(git ls-files | grep -vE '^(tests/fixtures|tests/e2e/fixtures|fuzz/seeds|tests/oracle/cases)/|\.(png|svg)$')
for f in "${texts[@]}"; do
  [[ -f "$f" && -s "$f" ]] || continue
  grep -qP '\r$' "$f" && fail "$f: CR LF line ends"
  grep -qP '[ \t]+$' "$f" && fail "$f: blanks at line ends"
  [[ -z "$(tail -c1 "$f")" ]] || fail "$f: no line end at the end"
done
mapfile -t code < <(git ls-files '*.cpp' '*.h')
for f in "${code[@]}" $(git ls-files '*.py' '*.sh' 'CMakeLists.txt' '*/CMakeLists.txt'); do
  grep -qP '\t' "$f" && fail "$f: tabs"
done

# clang-format. A file under a rewrite on another branch may wait in
# format_later, so that the rewrite merges cleanly; format it once it has landed.
format_later=()
to_format=()
for f in "${code[@]}"; do
  [[ " ${format_later[*]} " == *" $f "* ]] || to_format+=("$f")
done
clang-format --dry-run --Werror "${to_format[@]}" || fail "clang-format: run clang-format -i on the files above"

# clang-tidy over the program's own sources (not the tests).
[[ -f "$build/compile_commands.json" ]] || { fail "$build/compile_commands.json missing"; exit 1; }
git ls-files 'src/*.cpp' | xargs -r -P "$jobs" -n 4 clang-tidy -p "$build" --quiet 2>/dev/null || fail "clang-tidy found faults (above)"

[[ $failed -eq 0 ]] && echo "lint: clean"
exit $failed
