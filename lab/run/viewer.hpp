// SPDX-License-Identifier: MIT
// The viewer's state and what its keys do to it, apart from the window and the clock, so that
// every key can be checked on its own. The viewer's loop carries out what the keys ask for.
#pragma once

#include "platform/key_press.hpp"

#include <cstdint>

namespace flyswarm {

// What the viewer's keys ask for; every other key press is OTHER.
enum class viewer_command {
    OTHER,
    SPACE,
    RIGHT,
    PERIOD,
    PLUS,
    MINUS,
    ZERO,
    R,
    N,
    S,
    H,
    QUESTION,
    Q,
    ESCAPE
};

// The viewer's key map: Space, Right or '.', '+' (or the '=' key it shares), '-', '0', r, n,
// s, h, '?' (or the '/' key it shares), q, Escape; of the keypad, '.', '+', '-' and '0'.
viewer_command command_of(const key_press& key);

struct viewer {
    std::uint64_t seed;
    std::uint64_t frame;     // frames run since the set-up picture
    std::uint64_t run_up_to; // frames before it run unpaced, then the viewer pauses; 0: none
    std::int64_t pace;       // frames a second, or UNPACED
    bool paused;
    int steps;     // single frames asked while paused, to run next
    bool restart;  // the same seed again from frame 0
    bool new_seed; // a new seed from frame 0
    bool save;     // the picture on screen to a file
    bool help;     // the keys to standard output
    bool quit;
    std::uint64_t origin_ns, origin_frame; // frame origin_frame was due at origin_ns
    bool changed; // the framebuffer or the title differs from what the window shows
};

// Called by the viewer's loop for every key, at `now_ns` by the monotonic clock. A restart
// drops the single frames asked before it; those asked after it run in the new run.
void viewer_key(viewer& view, viewer_command key, std::uint64_t now_ns);

// Called when the pace or the pause changes, and at the start of a run: the frames due are
// counted from here.
void viewer_repace(viewer& view, std::int64_t pace, std::uint64_t now_ns);

// The frame that is due at `now_ns` at the viewer's pace; the viewer runs up to it.
std::uint64_t viewer_due_frame(const viewer& view, std::uint64_t now_ns);

// When the next frame is due by the monotonic clock, for a paced viewer that is not paused.
std::uint64_t viewer_next_due_ns(const viewer& view);

// The window's title for the picture on screen, into `out` (at least 192 bytes).
void viewer_title(const viewer& view, char* out);

} // namespace flyswarm
