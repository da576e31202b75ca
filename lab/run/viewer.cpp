// SPDX-License-Identifier: MIT
#include "lab/run/viewer.hpp"

#include "lab/run/pace.hpp"

#include <cinttypes>
#include <cstdio>

namespace flyswarm {

namespace {

// Space, r and n end a run-up to --from where it is: the person took over.
void end_run_up(viewer& view) {
    view.run_up_to = 0;
}

} // namespace

void viewer_repace(viewer& view, std::int64_t pace, std::uint64_t now_ns) {
    view.pace = pace;
    view.origin_ns = now_ns;
    view.origin_frame = view.frame;
    view.changed = true; // the title tells the pace
}

void viewer_key(viewer& view, window_key key, std::uint64_t now_ns) {
    switch (key) {
    case window_key::SPACE:
        end_run_up(view);
        view.paused = !view.paused;
        view.steps = 0;
        viewer_repace(view, view.pace, now_ns);
        break;
    case window_key::RIGHT:
    case window_key::PERIOD:
        if (view.paused) {
            ++view.steps;
        }
        break;
    case window_key::PLUS:
        viewer_repace(view, faster(view.pace), now_ns);
        break;
    case window_key::MINUS:
        viewer_repace(view, slower(view.pace), now_ns);
        break;
    case window_key::ZERO:
        viewer_repace(view, DEFAULT_PACE, now_ns);
        break;
    case window_key::R:
        end_run_up(view);
        view.restart = true;
        view.new_seed = false;
        view.steps = 0;
        break;
    case window_key::N:
        end_run_up(view);
        view.new_seed = true;
        view.restart = false;
        view.steps = 0;
        break;
    case window_key::S:
        view.save = true;
        break;
    case window_key::H:
    case window_key::QUESTION:
        view.help = true;
        break;
    case window_key::Q:
    case window_key::ESCAPE:
        view.quit = true;
        break;
    case window_key::OTHER:
        break;
    }
}

std::uint64_t viewer_due_frame(const viewer& view, std::uint64_t now_ns) {
    if (view.pace == UNPACED) {
        return UINT64_MAX;
    }
    const std::uint64_t elapsed = now_ns > view.origin_ns ? now_ns - view.origin_ns : 0;
    return view.origin_frame + static_cast<std::uint64_t>(static_cast<double>(elapsed) * 1e-9 *
                                                          static_cast<double>(view.pace));
}

std::uint64_t viewer_next_due_ns(const viewer& view) {
    return view.origin_ns +
           static_cast<std::uint64_t>(static_cast<double>(view.frame + 1 - view.origin_frame) *
                                      1e9 / static_cast<double>(view.pace));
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

} // namespace flyswarm
