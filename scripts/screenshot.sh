#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Takes docs/screenshot.png of the program's real window under a private X server: a 1920x1080
# screen, on which the window opens at 1280x960. The program runs about 2 s, then a key ends it.
# Builds nothing.
#   scripts/screenshot.sh [BINARY]      BINARY defaults to build/flyswarm
set -euo pipefail
cd "$(dirname "$0")/.."

binary=${1:-build/flyswarm}
out=docs/screenshot.png
convert=/usr/bin/convert

fail() { echo "screenshot.sh: $*" >&2; exit 1; }
. scripts/private_x.sh

[ -x "$binary" ] || fail "no program at $binary (build it first, or name it)"
for tool in Xvfb xdotool xwd "$convert"; do
    command -v "$tool" >/dev/null || fail "$tool is missing (scripts/setup.sh test installs it)"
done

work=$(mktemp -d)
xvfb_pid='' program_pid=''
cleanup() {
    [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

start_private_x "$work"

"$binary" >"$work/stdout" &
program_pid=$!
wait_for_window "$program_pid" "the program"

sleep 2
mkdir -p docs
xwd -silent -id "$window" | "$convert" xwd:- png:"$work/shot.png"
size=$("$convert" "$work/shot.png" -format '%wx%h' info:)
mv "$work/shot.png" "$out"

press_key_and_wait "$window" "$program_pid"
[ -n "$status" ] || fail "the program did not end on a key"
program_pid=''
echo "$out: $size, the program ended with status $status"
[ "$status" -eq 0 ] || exit 1
