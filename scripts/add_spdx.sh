#!/usr/bin/env bash
# Puts "SPDX-License-Identifier: MIT" at the top of every tracked source file that lacks it:
# C++, CMake, shell and Python, below a #! line where there is one. Running it again changes
# nothing.
#   scripts/add_spdx.sh           adds the line where it is missing, and names those files
#   scripts/add_spdx.sh --check   changes nothing; names the files without it, status 1 if any
# Status 77 (a skip for CTest) outside a git work tree, where it cannot tell what is tracked.
set -euo pipefail
cd "$(dirname "$0")/.."

TAG='SPDX-License-Identifier: MIT'

check=false
case "${1:-}" in
    '') ;;
    --check) check=true ;;
    *) echo "add_spdx.sh: unknown argument '$1' (say nothing, or --check)" >&2; exit 2 ;;
esac

if ! git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    echo "add_spdx.sh: not a git work tree, so the tracked files are unknown; skipped"
    exit 77
fi

# The comment that opens a line in the file's language; nothing for a file that is no source.
comment_for() {
    case "$1" in
        *.cpp | *.hpp) echo '//' ;;
        *.cmake | */CMakeLists.txt | CMakeLists.txt | *.sh | *.py) echo '#' ;;
        *) head -c 2 "$1" | grep -q '^#!' && echo '#' || true ;;
    esac
}

# The tag belongs in the first two lines: a #! line may come first.
has_tag() {
    head -n 2 "$1" | grep -q "$TAG"
}

lacking=0
while IFS= read -r -d '' file; do
    [ -f "$file" ] && [ ! -L "$file" ] || continue
    mark=$(comment_for "$file")
    [ -n "$mark" ] || continue
    has_tag "$file" && continue
    lacking=$((lacking + 1))
    echo "$file"
    $check && continue
    new=$(mktemp)
    if head -n 1 "$file" | grep -q '^#!'; then
        { head -n 1 "$file"; echo "$mark $TAG"; tail -n +2 "$file"; } >"$new"
    else
        { echo "$mark $TAG"; cat "$file"; } >"$new"
    fi
    # Written over in place, so the file keeps its mode.
    cat "$new" >"$file"
    rm -f "$new"
done < <(git ls-files -z)

if $check && [ "$lacking" -gt 0 ]; then
    echo "add_spdx.sh: $lacking tracked source files lack the line '$TAG' (scripts/add_spdx.sh adds it)"
    exit 1
fi
$check && echo "add_spdx.sh: every tracked source file has the line '$TAG'"
exit 0
