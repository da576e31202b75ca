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

# The server picks a free display and writes its number once it takes connections.
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$work/display" \
    2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 500); do
    grep -q . "$work/display" 2>/dev/null && break
    kill -0 "$xvfb_pid" 2>/dev/null || fail "Xvfb ended: $(cat "$work/xvfb.log")"
    sleep 0.02
done
grep -q . "$work/display" || fail "Xvfb gave no display number within 10 s"
export DISPLAY=":$(tr -d '\n' <"$work/display")"
unset WAYLAND_DISPLAY SDL_VIDEODRIVER

"$binary" >"$work/stdout" &
program_pid=$!
window=''
for _ in $(seq 250); do
    window=$(xdotool search --onlyvisible --pid "$program_pid" 2>/dev/null | head -n 1) || true
    [ -n "$window" ] && break
    kill -0 "$program_pid" 2>/dev/null || fail "the program ended before its window appeared"
    sleep 0.02
done
[ -n "$window" ] || fail "no window within 5 s"

sleep 2
mkdir -p docs
xwd -silent -id "$window" | "$convert" xwd:- png:"$work/shot.png"
size=$("$convert" "$work/shot.png" -format '%wx%h' info:)
mv "$work/shot.png" "$out"

xdotool windowfocus --sync "$window" key a
status=''
for _ in $(seq 150); do
    if ! kill -0 "$program_pid" 2>/dev/null; then
        wait "$program_pid" && status=0 || status=$?
        break
    fi
    sleep 0.02
done
# Still running: the cleanup kills it.
[ -n "$status" ] || fail "the program did not end on a key"
program_pid=''
echo "$out: $size, the program ended with status $status"
[ "$status" -eq 0 ] || exit 1
