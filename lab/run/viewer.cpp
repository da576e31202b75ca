// SPDX-License-Identifier: MIT
#include "lab/run/viewer.hpp"

#include "lab/run/csv_row.hpp"
#include "lab/run/pace.hpp"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace flyswarm {

namespace {

// The characters that the viewer acts on. A layout names a key by its character without Shift:
// '+' is Shift and '=' on most layouts, '?' Shift and '/'.
struct character_command {
    char32_t character;
    bool keypad_too; // the keypad's key of this character acts the same
    viewer_command command;
};

constexpr character_command CHARACTER_COMMANDS[] = {
    {U' ', false, viewer_command::SPACE},    {U'.', true, viewer_command::PERIOD},
    {U'+', true, viewer_command::PLUS},      {U'=', false, viewer_command::PLUS},
    {U'-', true, viewer_command::MINUS},     {U'0', true, viewer_command::ZERO},
    {U'r', false, viewer_command::R},        {U'n', false, viewer_command::N},
    {U's', false, viewer_command::S},        {U'h', false, viewer_command::H},
    {U'?', false, viewer_command::QUESTION}, {U'/', false, viewer_command::QUESTION},
    {U'q', false, viewer_command::Q},
};

// Space, r and n end a run-up to its frame where it is: the person took over.
void end_run_up(viewer& view) {
    // 0 stands for no run-up, so viewer_target falls back to the steps or the pace.
    view.run_up_to = 0;
}

} // namespace

viewer_command command_of(const key_press& key) {
    switch (key.name) {
    case key_name::RIGHT:
        return viewer_command::RIGHT;
    case key_name::ESCAPE:
        return viewer_command::ESCAPE;
    case key_name::CHARACTER:
        for (const character_command& c : CHARACTER_COMMANDS) {
            // A keypad key matches only the entries marked for it: the keypad's '+' gives PLUS,
            // while its '/' ends as OTHER and opens no help.
            if (c.character == key.character && (c.keypad_too || !key.keypad)) {
                return c.command;
            }
        }
        return viewer_command::OTHER;
    default:
        return viewer_command::OTHER;
    }
}

void viewer_key(viewer& view, viewer_command key, std::uint64_t now_ns) {
    switch (key) {
    case viewer_command::SPACE:
        end_run_up(view);
        view.paused = !view.paused;
        // Steps asked for but not yet run are dropped, so they cannot run at the next pause.
        view.steps = 0;
        // The origin moves to now. Otherwise the paused time would count as elapsed: after 10 s of
        // pause at 60 frames a second, 600 frames would be due at once.
        viewer_repace(view, view.pace, now_ns);
        break;
    case viewer_command::RIGHT:
    case viewer_command::PERIOD:
        // While the viewer runs, the pace decides and the key does nothing.
        if (view.paused) {
            ++view.steps;
        }
        break;
    case viewer_command::PLUS:
        viewer_repace(view, faster(view.pace), now_ns);
        break;
    case viewer_command::MINUS:
        viewer_repace(view, slower(view.pace), now_ns);
        break;
    case viewer_command::ZERO:
        viewer_repace(view, DEFAULT_PACE, now_ns);
        break;
    case viewer_command::R:
        end_run_up(view);
        view.restart = true;
        // r and n exclude each other: the one pressed last wins.
        view.new_seed = false;
        view.steps = 0;
        break;
    case viewer_command::N:
        end_run_up(view);
        view.new_seed = true;
        view.restart = false;
        view.steps = 0;
        break;
    case viewer_command::S:
        view.save = true;
        break;
    case viewer_command::H:
    case viewer_command::QUESTION:
        view.help = true;
        break;
    case viewer_command::Q:
    case viewer_command::ESCAPE:
        view.quit = true;
        break;
    case viewer_command::OTHER:
        break;
    }
}

// Goes through Space so that a run-up ends and the origin moves as for the key. When already
// paused it does nothing, because Space would resume.
void viewer_pause(viewer& view, std::uint64_t now_ns) {
    if (!view.paused) {
        viewer_key(view, viewer_command::SPACE, now_ns);
    }
}

// Pace, origin time and origin frame must change together, or the new pace would apply to time
// already gone. From origin frame 0, after 2 s at 50 frames a second, a change to 100 alone would
// make frame 200 due instead of 100.
void viewer_repace(viewer& view, std::int64_t pace, std::uint64_t now_ns) {
    view.pace = pace;
    view.origin_ns = now_ns;
    view.origin_frame = view.frame;
    view.changed = true; // the title tells the pace
}

void viewer_begin(viewer& view, std::uint64_t now_ns) {
    // Set before viewer_repace, which copies frame into origin_frame. The pause, the steps and the
    // run-up stay as they are.
    view.frame = 0;
    view.restart = false;
    view.new_seed = false;
    viewer_repace(view, view.pace, now_ns);
}

std::uint64_t viewer_due_frame(const viewer& view, std::uint64_t now_ns) {
    if (view.pace == UNPACED) {
        return UINT64_MAX;
    }
    // A clock reading before the origin counts as no time passed; the unsigned difference would
    // wrap to a huge one.
    const std::uint64_t elapsed = now_ns > view.origin_ns ? now_ns - view.origin_ns : 0;
    // The fraction is cut off, so a frame is due only when its whole interval has passed: 40 ms at
    // 60 frames a second make 2.4, which gives 2 frames.
    return view.origin_frame + static_cast<std::uint64_t>(static_cast<double>(elapsed) * 1e-9 *
                                                          static_cast<double>(view.pace));
}

std::uint64_t viewer_next_due_ns(const viewer& view) {
    // Counted from the origin, not from the last frame, so delays do not add up. With origin frame
    // 100, frame 102 and 50 frames a second, the next is due 3 / 50 s, or 60 ms, after the origin.
    // The pace must not be UNPACED.
    return view.origin_ns +
           static_cast<std::uint64_t>(static_cast<double>(view.frame + 1 - view.origin_frame) *
                                      1e9 / static_cast<double>(view.pace));
}

std::uint64_t viewer_target(const viewer& view, std::uint64_t now_ns) {
    // A run-up comes before the pause, so it goes on even when paused is set.
    if (view.run_up_to != 0) {
        return view.run_up_to;
    }
    if (view.paused) {
        return view.frame + static_cast<std::uint64_t>(view.steps);
    }
    return viewer_due_frame(view, now_ns);
}

void viewer_ran(viewer& view, std::uint64_t count) {
    if (count == 0) {
        return;
    }
    view.frame += count;
    view.changed = true;
    // Frames of a run-up use up no steps; those asked for meanwhile stay for afterwards.
    if (view.run_up_to == 0 && view.paused) {
        // Takes off no more steps than are left: 5 frames run with 3 steps asked leave 0, not -2.
        view.steps -= static_cast<int>(
            std::min<std::uint64_t>(count, static_cast<std::uint64_t>(std::max(view.steps, 0))));
    }
}

void viewer_arrive(viewer& view, std::uint64_t now_ns) {
    // The test is >= because the run-up may name a frame already passed; the viewer then pauses
    // where it is.
    if (view.run_up_to != 0 && view.frame >= view.run_up_to) {
        view.run_up_to = 0;
        view.paused = true;
        viewer_repace(view, view.pace, now_ns);
    }
}

std::uint64_t viewer_wait_ns(const viewer& view, std::uint64_t now_ns) {
    // An unpaced viewer has the target UINT64_MAX and leaves here, so viewer_next_due_ns below
    // divides by a real pace.
    if (viewer_target(view, now_ns) > view.frame) {
        return 0;
    }
    if (view.paused || view.run_up_to != 0) {
        return UINT64_MAX;
    }
    const std::uint64_t due = viewer_next_due_ns(view);
    // Rounding can put the due time at or before now although viewer_due_frame does not count the
    // frame yet; 0 keeps the difference from wrapping.
    return due > now_ns ? due - now_ns : 0;
}

void viewer_title(const viewer& view, char* out) {
    char pace[32];
    pace_text(view.pace, pace);
    char state[48] = "";
    if (view.paused) {
        std::snprintf(state, sizeof state, " \u2014 paused");
    } else if (view.run_up_to != 0) {
        std::snprintf(state, sizeof state, " \u2014 to frame %" PRIu64, view.run_up_to);
    }
    std::snprintf(out, 192,
                  "flyswarm-lab \u2014 seed %" PRIu64 " \u2014 frame %" PRIu64 " \u2014 %s%s",
                  view.seed, view.frame, pace, state);
}

void status_fields_of(const viewer& view, const walk_row& numbers, status_fields& fields) {
    char dung[32];
    char eater[32];
    format_distance(numbers.mean_dung, dung);
    format_distance(numbers.mean_eater, eater);
    fields.count = 0;
    // The run and its numbers; on a narrow terminal the eater's distance goes first, then the
    // flies near the dung, the mean distance and the pace (the title shows it too), then
    // the flies that have reached the dung.
    const auto add = [&fields](int drop, const char* format, auto... values) {
        // With the pause shown, eight fields are written, which fills the arrays. A ninth needs
        // larger text and drop arrays here and a larger kept in status_join.
        std::snprintf(fields.text[fields.count], sizeof fields.text[0], format, values...);
        fields.drop[fields.count++] = drop;
    };
    add(-1, "seed %" PRIu64, view.seed);
    add(-1, "frame %" PRIu64, view.frame);
    pace_text(view.pace, fields.text[fields.count]);
    fields.drop[fields.count++] = 3;
    if (view.paused) {
        add(-1, "%s", "paused");
    }
    add(1, "near_dung %d", numbers.near_dung);
    add(4, "reached %d", numbers.reached);
    add(2, "mean_dung %s", dung);
    add(0, "mean_eater %s", eater);
}

void status_join(const status_fields& fields, int columns, char* out, std::size_t size) {
    bool kept[8];
    std::size_t width = 0;
    for (int i = 0; i < fields.count; ++i) {
        kept[i] = true;
        width += (i > 0 ? 2 : 0) + std::strlen(fields.text[i]);
    }
    // Each round drops the fields of one rank, until the line fits. With columns 0 nothing is
    // dropped.
    for (int drop = 0; columns > 0 && width > static_cast<std::size_t>(columns); ++drop) {
        bool any = false;
        for (int i = 0; i < fields.count; ++i) {
            if (kept[i] && fields.drop[i] == drop) {
                kept[i] = false;
                // The 2 is the separator in front of the field. The first field has none, but its
                // rank is -1, so it is not dropped.
                width -= 2 + std::strlen(fields.text[i]);
                any = true;
            }
        }
        // Gaps between ranks are passed over. Once a rank above 8 finds nothing, only fields that
        // must stay are left, and the line remains too wide.
        if (!any && drop > 8) {
            break;
        }
    }
    std::size_t at = 0;
    out[0] = '\0';
    for (int i = 0; i < fields.count && at + 1 < size; ++i) {
        if (!kept[i]) {
            continue;
        }
        // Testing at and not i keeps separators out of the front of the line.
        const int written =
            std::snprintf(out + at, size - at, "%s%s", at > 0 ? "  " : "", fields.text[i]);
        // snprintf returns the length it wanted to write, which may be more than fitted. Held at
        // size - 1, at points to the terminator and the loop ends.
        at = std::min(size - 1, at + static_cast<std::size_t>(written));
    }
}

void status_text(const viewer& view, const walk_row& numbers, char* out, std::size_t size) {
    status_fields fields;
    status_fields_of(view, numbers, fields);
    status_join(fields, 0, out, size);
}

} // namespace flyswarm
