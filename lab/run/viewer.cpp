// SPDX-License-Identifier: MIT
#include "lab/run/viewer.hpp"

#include "lab/run/pace.hpp"

#include <algorithm>
#include <array>
#include <cinttypes>
#include <cstdio>

namespace flyswarm {

namespace {

enum class action { PAUSE, STEP, FASTER, SLOWER, DEFAULT, RESTART, NEW_SEED, SAVE, HELP, QUIT };

struct key_rule {
    std::string_view key;
    action does;
};

// The keys, as they type or as they are named. A letter with Shift is the same key; '+' is
// Shift and '=' on most layouts, '?' Shift and '/'.
constexpr std::array<key_rule, 23> KEYS = {{
    {" ", action::PAUSE},        {"ArrowRight", action::STEP}, {".", action::STEP},
    {"+", action::FASTER},       {"=", action::FASTER},        {"-", action::SLOWER},
    {"0", action::DEFAULT},      {"r", action::RESTART},       {"R", action::RESTART},
    {"n", action::NEW_SEED},     {"N", action::NEW_SEED},      {"s", action::SAVE},
    {"S", action::SAVE},         {"h", action::HELP},          {"H", action::HELP},
    {"?", action::HELP},         {"/", action::HELP},          {"q", action::QUIT},
    {"Q", action::QUIT},         {"Escape", action::QUIT},     {"Right", action::STEP},
    {"Space", action::PAUSE},    {"Esc", action::QUIT},
}};

// Space, r and n end a run-up to its frame where it is: the person took over.
void end_run_up(viewer& view) {
    view.run_up_to = 0;
}

void act(viewer& view, action does, std::uint64_t now_ns) {
    switch (does) {
    case action::PAUSE:
        end_run_up(view);
        view.paused = !view.paused;
        view.steps = 0;
        viewer_repace(view, view.pace, now_ns);
        break;
    case action::STEP:
        if (view.paused) {
            ++view.steps;
        }
        break;
    case action::FASTER:
        viewer_repace(view, faster(view.pace), now_ns);
        break;
    case action::SLOWER:
        viewer_repace(view, slower(view.pace), now_ns);
        break;
    case action::DEFAULT:
        viewer_repace(view, DEFAULT_PACE, now_ns);
        break;
    case action::RESTART:
        end_run_up(view);
        view.restart = true;
        view.new_seed = false;
        view.steps = 0;
        break;
    case action::NEW_SEED:
        end_run_up(view);
        view.new_seed = true;
        view.restart = false;
        view.steps = 0;
        break;
    case action::SAVE:
        view.save = true;
        break;
    case action::HELP:
        view.help = true;
        break;
    case action::QUIT:
        view.quit = true;
        break;
    }
}

} // namespace

bool viewer_key(viewer& view, std::string_view key, std::uint64_t now_ns) {
    const auto rule =
        std::find_if(KEYS.begin(), KEYS.end(), [&](const key_rule& r) { return r.key == key; });
    if (rule == KEYS.end()) {
        return false;
    }
    act(view, rule->does, now_ns);
    return true;
}

void viewer_pause(viewer& view, std::uint64_t now_ns) {
    if (!view.paused) {
        act(view, action::PAUSE, now_ns);
    }
}

void viewer_repace(viewer& view, std::int64_t pace, std::uint64_t now_ns) {
    view.pace = pace;
    view.origin_ns = now_ns;
    view.origin_frame = view.frame;
    view.changed = true; // the title tells the pace
}

void viewer_begin(viewer& view, std::uint64_t now_ns) {
    view.frame = 0;
    view.restart = false;
    view.new_seed = false;
    viewer_repace(view, view.pace, now_ns);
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

std::uint64_t viewer_target(const viewer& view, std::uint64_t now_ns) {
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
    if (view.run_up_to == 0 && view.paused) {
        view.steps -= static_cast<int>(std::min<std::uint64_t>(
            count, static_cast<std::uint64_t>(std::max(view.steps, 0))));
    }
}

void viewer_arrive(viewer& view, std::uint64_t now_ns) {
    if (view.run_up_to != 0 && view.frame >= view.run_up_to) {
        view.run_up_to = 0;
        view.paused = true;
        viewer_repace(view, view.pace, now_ns);
    }
}

std::uint64_t viewer_wait_ns(const viewer& view, std::uint64_t now_ns) {
    if (viewer_target(view, now_ns) > view.frame) {
        return 0;
    }
    if (view.paused || view.run_up_to != 0) {
        return UINT64_MAX;
    }
    const std::uint64_t due = viewer_next_due_ns(view);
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

void status_text(const viewer& view, const walk_row& numbers, char* out, std::size_t size) {
    char pace[32];
    pace_text(view.pace, pace);
    // Three decimals, as in the CSV; the lab never sets a locale, so '.' is the point.
    std::snprintf(out, size,
                  "seed %" PRIu64 "  frame %" PRIu64 "  %s%s  near_dung %d  reached %d  "
                  "mean_dung %.3f  mean_eater %.3f",
                  view.seed, view.frame, pace, view.paused ? "  paused" : "", numbers.near_dung,
                  numbers.reached, numbers.mean_dung, numbers.mean_eater);
}

} // namespace flyswarm
