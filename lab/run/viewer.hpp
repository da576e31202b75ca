// SPDX-License-Identifier: MIT
// The viewer of `watch` and of the lab's page: its state, what its keys do to it, which frames
// are due and what its title and status line say, apart from the window, the page and the
// clock, so that every rule can be checked on its own. The door (the window's loop or the
// page's script) runs the frames it asks for and carries out its requests.
#pragma once

#include "lab/run/walk_stats.hpp"
#include "platform/key_press.hpp"

#include <cstddef>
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

// The viewer's key map, for the window's and the page's key presses alike: Space, Right or
// '.', '+' (or the '=' key it shares), '-', '0', r, n, s, h, '?' (or the '/' key it shares), q,
// Escape; of the keypad, '.', '+', '-' and '0'.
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
    bool help;     // the keys
    bool quit;
    std::uint64_t origin_ns, origin_frame; // frame origin_frame was due at origin_ns
    bool changed; // the framebuffer or the title differs from what the door shows
};

// Called by the door for every key press, at `now_ns` by the monotonic clock. A restart drops
// the single frames asked before it; those asked after it run in the new run.
void viewer_key(viewer& view, viewer_command key, std::uint64_t now_ns);

// The viewer's controls that are no key: a pause (as Space when running), and a pace.
void viewer_pause(viewer& view, std::uint64_t now_ns);

// Called when the pace or the pause changes, and at the start of a run: the frames due are
// counted from here.
void viewer_repace(viewer& view, std::int64_t pace, std::uint64_t now_ns);

// Frame 0 of a run, at the pace in force: the requests to start again are done.
void viewer_begin(viewer& view, std::uint64_t now_ns);

// The frame that is due at `now_ns` at the viewer's pace; UINT64_MAX unpaced.
std::uint64_t viewer_due_frame(const viewer& view, std::uint64_t now_ns);

// When the next frame is due by the monotonic clock, for a paced viewer that is not paused.
std::uint64_t viewer_next_due_ns(const viewer& view);

// The frame the door runs up to now: the run-up's end, the single frames asked while paused,
// or the frame due at the pace.
std::uint64_t viewer_target(const viewer& view, std::uint64_t now_ns);

// Called by the door after it ran `count` frames towards the target.
void viewer_ran(viewer& view, std::uint64_t count);

// Called by the door after its frames: at the run-up's end the viewer pauses there.
void viewer_arrive(viewer& view, std::uint64_t now_ns);

// Nanoseconds until a frame is due: 0 when one is due now, UINT64_MAX when none will be
// (paused with no frame asked).
std::uint64_t viewer_wait_ns(const viewer& view, std::uint64_t now_ns);

// The title for the picture on screen, into `out` (at least 192 bytes).
void viewer_title(const viewer& view, char* out);

// The status line's fields for the picture on screen, in the order shown.
struct status_fields {
    char text[8][48];
    int drop[8]; // which go first when the line is too wide: 0 first; -1 never
    int count;
};
void status_fields_of(const viewer& view, const walk_row& numbers, status_fields& fields);

// The fields joined by two spaces, into `out` (`size` bytes, cut to fit). With `columns` above
// 0, whole fields are left out, the least useful first, until the line fits in that many
// columns; seed, frame and pause stay, cut if even they do not fit.
void status_join(const status_fields& fields, int columns, char* out, std::size_t size);

// The status line for the picture on screen and the numbers of `stats` for it, into `out`
// (`size` bytes, cut to fit).
void status_text(const viewer& view, const walk_row& numbers, char* out, std::size_t size);

} // namespace flyswarm
