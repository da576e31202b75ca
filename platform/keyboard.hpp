// SPDX-License-Identifier: MIT
// The keyboard adapter: keystrokes wait in our own buffer until the program ends; the frame
// loop only asks whether one is waiting. Also the ways a run is asked to end from outside:
// the window's close button, SIGTERM and SIGHUP, and the break request (Ctrl+Pause, or SIGINT).
#pragma once

namespace flyswarm {

// Called by the frame loop once per frame, after the dung circle: true when a keystroke is
// waiting or the run was asked to end. Returns at once and takes no keystroke out. Runs the
// key source's poll first.
bool KEYPRESSED();

// Called by the window back end when it opens (and by tests): the poll that KEYPRESSED runs,
// in which the back end reads its events when they are due. nullptr for none.
void set_key_source(void (*poll)());

// Called by the key source: one keystroke arrived. Ctrl+Pause passes break_request. A break
// request, once made, stays for the rest of the run.
void key_arrived(bool break_request);

// Called by the key source when the window is closed: the run ends as at a key, status 0.
void end_requested();

// Called by the lab's viewer, which takes its keys itself: true once the window was closed or
// SIGINT or SIGTERM arrived.
bool end_was_requested();

// Called by the platform's start-up, before the display is opened: SIGINT becomes the break
// request, SIGTERM and SIGHUP end the run like closing the window, each within about 50 ms
// even when the loop is held up (the watchdog). A signal that the parent set to be ignored
// stays ignored. SIGPIPE is ignored: a write to a closed pipe just fails.
void install_signal_handlers();

// Called by the watchdog: whether a signal asked the run to end, and whether the run's end is
// a break (Ctrl+Pause or SIGINT). Safe from any thread.
bool end_signalled();
bool break_requested();

// Called by the program entry at the very end: with a break requested, drops the waiting
// keystrokes, writes "^C" and gives 255; otherwise gives the status it was handed. When the
// watchdog is already ending the process, waits for that instead of returning.
int exit_status(int status);

// For tests: no keystroke waiting, no request, no key source.
void keyboard_reset();

} // namespace flyswarm
