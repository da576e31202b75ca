# SPDX-License-Identifier: MIT
# Sourced by scripts that show the real program in a private X server (screenshot.sh,
# package_test.sh). The sourcing script defines fail() and a work folder, and kills $xvfb_pid
# and $program_pid in its cleanup.

# Starts Xvfb on a display it picks itself (1920 x 1080, so the window opens at 1280 x 960),
# waits until it takes connections, and points DISPLAY at it. Sets xvfb_pid.
#   start_private_x WORK
start_private_x() {
    local work=$1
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
}

# Waits up to 5 s for the visible window of the process; sets window.
#   wait_for_window PID NAME
wait_for_window() {
    window=''
    for _ in $(seq 250); do
        window=$(xdotool search --onlyvisible --pid "$1" 2>/dev/null | head -n 1) || true
        [ -n "$window" ] && return 0
        kill -0 "$1" 2>/dev/null || fail "$2 ended before its window appeared"
        sleep 0.02
    done
    fail "no window of $2 within 5 s"
}

# Presses a key in the window and waits up to 5 s for the process to end; sets status to its
# exit status, or to '' when it is still running (the caller's cleanup kills it).
#   press_key_and_wait WINDOW PID
press_key_and_wait() {
    xdotool windowfocus --sync "$1" key a
    status=''
    for _ in $(seq 250); do
        if ! kill -0 "$2" 2>/dev/null; then
            wait "$2" && status=0 || status=$?
            return 0
        fi
        sleep 0.02
    done
}
