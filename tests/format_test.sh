#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Every C++ source is laid out as .clang-format says, by the clang-format that scripts/setup.sh
# installs; the files that are not are named, with clang-format's first complaint.
#   format_test.sh SOURCE_DIR
set -u
cd "$1" || exit 2
if ! command -v clang-format >/dev/null; then
    echo "format_test.sh: clang-format is missing (apt-get install clang-format)"
    [ -n "${CI:-}" ] && exit 1
    exit 77
fi
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -t files < <(git ls-files '*.cpp' '*.hpp')
else
    mapfile -t files < <(find . -path ./build\* -prune -o \( -name '*.cpp' -o -name '*.hpp' \) -print)
fi
bad=0
for file in "${files[@]}"; do
    if ! complaint=$(clang-format --dry-run --Werror "$file" 2>&1); then
        echo "$file: $(printf '%s\n' "$complaint" | head -n 1)"
        bad=$((bad + 1))
    fi
done
echo "$(clang-format --version | head -n 1): ${#files[@]} files, $bad not laid out as .clang-format says"
[ "$bad" -eq 0 ]
