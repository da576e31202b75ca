#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# With no display reachable the program writes exactly one line on standard output, nothing
# on standard error, and ends with status 1 (a hang is cut short by timeout: status 124). How
# fast it gives up is printed, not checked.
set -u
binary=$1
out=$(mktemp) err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
start=$(date +%s%N)
env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR -u SDL_VIDEODRIVER \
    timeout 60 "$binary" >"$out" 2>"$err" </dev/null
status=$?
elapsed_ms=$(( ($(date +%s%N) - start) / 1000000 ))
fail=0
if [ "$status" -ne 1 ]; then echo "exit status $status, expected 1"; fail=1; fi
if ! printf 'BGI Error: Graphics not initialized (use InitGraph)\n' | cmp -s - "$out"; then
    echo "standard output was:"; od -c "$out" | head; fail=1
fi
if [ -s "$err" ]; then echo "standard error was not empty:"; head "$err"; fail=1; fi
echo "no display: status $status in ${elapsed_ms} ms"
exit $fail
