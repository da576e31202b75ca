// SPDX-License-Identifier: MIT
// flyswarm-lab watch: a run in a window at a pace a person can follow. The same set-up, frame
// loop and window as the program; only the pacing and the keys are the viewer's own. The title
// always tells the picture on screen: it changes together with every picture shown.
#include "display/experiment.hpp"
#include "lab/commands.hpp"
#include "lab/options.hpp"
#include "lab/run.hpp"
#include "lab/scenario_options.hpp"
#include "lab/signals.hpp"
#include "model/random.hpp"
#include "platform/clock.hpp"
#include "platform/graphics.hpp"
#include "platform/keyboard.hpp"
#include "platform/window.hpp"

#include <CLI/CLI.hpp>

#include <cinttypes>
#include <cstdio>
#include <string>

namespace flyswarm {

namespace {

// The pace runs from 1 frame a second, doubling, up to MAX_PACE; one more doubling is unpaced.
constexpr std::int64_t MAX_PACE = 61'440;
constexpr std::int64_t UNPACED = 0;
// The window reads its keys at least this often.
constexpr std::uint64_t EVENTS_INTERVAL_NS = 4'000'000;

struct watch_options {
    std::string seed;
    std::string fps = "60";
};

struct viewer {
    std::uint64_t seed;
    std::uint64_t frame; // frames run since the set-up picture
    std::int64_t pace;   // frames a second, or UNPACED
    bool paused;
    int steps; // single steps asked while paused
    bool restart, quit;
    std::uint64_t origin_ns, origin_frame; // frame origin_frame was due at origin_ns
    bool changed;                          // the framebuffer differs from the picture on screen
    std::uint64_t next_show_ns;
    int refresh_rate; // the display's pictures a second: every frame is shown up to it
    std::uint64_t show_interval_ns;
};

watch_options WATCH;
viewer VIEW;

std::int64_t faster(std::int64_t pace) {
    return pace == UNPACED || pace * 2 > MAX_PACE ? UNPACED : pace * 2;
}

std::int64_t slower(std::int64_t pace) {
    return pace == UNPACED ? MAX_PACE : std::max<std::int64_t>(1, pace / 2);
}

void repace(std::int64_t pace) {
    VIEW.pace = pace;
    VIEW.origin_ns = monotonic_ns();
    VIEW.origin_frame = VIEW.frame;
}

void on_key(window_key key) {
    switch (key) {
    case window_key::SPACE:
        VIEW.paused = !VIEW.paused;
        VIEW.steps = 0;
        repace(VIEW.pace);
        VIEW.changed = true; // the title changes
        break;
    case window_key::RIGHT:
    case window_key::PERIOD:
        if (VIEW.paused) {
            ++VIEW.steps;
        }
        break;
    case window_key::PLUS:
        repace(faster(VIEW.pace));
        VIEW.changed = true;
        break;
    case window_key::MINUS:
        repace(slower(VIEW.pace));
        VIEW.changed = true;
        break;
    case window_key::R:
        VIEW.restart = true;
        break;
    case window_key::Q:
    case window_key::ESCAPE:
        VIEW.quit = true;
        break;
    case window_key::OTHER:
        break;
    }
}

void show() {
    char title[160];
    char pace[32];
    if (VIEW.pace == UNPACED) {
        std::snprintf(pace, sizeof pace, "unpaced");
    } else {
        std::snprintf(pace, sizeof pace, "%" PRId64 " frames/s", VIEW.pace);
    }
    std::snprintf(title, sizeof title,
                  "flyswarm-lab \u2014 seed %" PRIu64 " \u2014 frame %" PRIu64 " \u2014 %s%s",
                  VIEW.seed, VIEW.frame, pace, VIEW.paused ? " \u2014 paused" : "");
    window_show();
    set_title(title);
    VIEW.changed = false;
}

// The frame that is due now at the pace, counted from the last change of pace.
std::uint64_t due_frame(std::uint64_t now) {
    const std::uint64_t elapsed = now > VIEW.origin_ns ? now - VIEW.origin_ns : 0;
    return VIEW.origin_frame + static_cast<std::uint64_t>(static_cast<double>(elapsed) * 1e-9 *
                                                          static_cast<double>(VIEW.pace));
}

// Runs the frames that are due, but never past the time of the next picture, so that a pace
// above what the machine can do still shows a picture at the display's rate.
void run_due_frames(std::uint64_t now) {
    const std::uint64_t until = now + VIEW.show_interval_ns;
    const std::uint64_t due = VIEW.pace == UNPACED ? UINT64_MAX : due_frame(now);
    while (VIEW.frame < due) {
        draw_frame();
        ++VIEW.frame;
        VIEW.changed = true;
        if ((VIEW.frame & 63) == 0 && monotonic_ns() >= until) {
            break;
        }
    }
}

} // namespace

CLI::App* declare_watch(CLI::App& lab) {
    CLI::App* watch = lab.add_subcommand(
        "watch", "Play a run in a window at a human pace. Keys: Space pause/resume, Right or . "
                 "one frame while paused, + and - double and halve the pace, r start again, "
                 "q or Esc quit");
    add_seed_option(*watch, WATCH.seed,
                    "The run's seed, as flyswarm's window title shows it (default: a new one "
                    "from the time of day)");
    watch
        ->add_option("--fps", WATCH.fps,
                     "F: frames a second, 1 to 61440, or 'max' for unpaced (default 60)")
        ->type_name("F")
        ->check(CLI::Validator(
            [](std::string& value) -> std::string {
                if (value == "max") {
                    return {};
                }
                const auto pace = parse_seed(value);
                return pace && *pace >= 1 && *pace <= static_cast<std::uint64_t>(MAX_PACE)
                           ? std::string{}
                           : "the pace must be a whole number of frames a second from 1 to "
                             "61440, or max, not '" +
                                 value + "'";
            },
            "PACE"));
    add_scenario_choice(*watch);
    return watch;
}

int cmd_watch() {
    if (WATCH.seed.empty()) {
        RANDOMIZE();
        VIEW.seed = random_seed();
    } else {
        VIEW.seed = *parse_seed(WATCH.seed);
    }
    VIEW.pace = WATCH.fps == "max" ? UNPACED : static_cast<std::int64_t>(*parse_seed(WATCH.fps));
    poll_for_interrupt();
    use_graphics_backend(WINDOW);
    set_key_listener(on_key);
    if (!start_run(VIEW.seed)) {
        std::fprintf(stderr, "flyswarm-lab: no display to open a window on\n");
        return LAB_NO_DISPLAY;
    }
    VIEW.refresh_rate = window_refresh_rate();
    VIEW.show_interval_ns = 1'000'000'000ULL / static_cast<std::uint64_t>(VIEW.refresh_rate);
    repace(VIEW.pace);
    show();
    std::uint64_t next_events = 0;
    while (!VIEW.quit && !end_was_requested() && !lab_interrupted()) {
        std::uint64_t now = monotonic_ns();
        if (now >= next_events) {
            window_read_events();
            next_events = now + EVENTS_INTERVAL_NS;
        }
        if (VIEW.restart) {
            VIEW.restart = false;
            start_run(VIEW.seed);
            VIEW.frame = 0;
            VIEW.steps = 0;
            repace(VIEW.pace);
            VIEW.changed = true;
        }
        // The keys may have changed the pace, and its origin, since the clock was read.
        now = monotonic_ns();
        const bool every_frame =
            VIEW.paused || (VIEW.pace != UNPACED && VIEW.pace <= VIEW.refresh_rate);
        if (VIEW.paused) {
            for (; VIEW.steps > 0; --VIEW.steps) {
                draw_frame();
                ++VIEW.frame;
                VIEW.changed = true;
            }
        } else {
            run_due_frames(now);
        }
        now = monotonic_ns();
        // Up to the display's rate every frame is shown; above it the latest, at that rate.
        if (VIEW.changed && (every_frame || now >= VIEW.next_show_ns)) {
            show();
            VIEW.next_show_ns = now + VIEW.show_interval_ns;
        }
        if (VIEW.paused || VIEW.pace != UNPACED) {
            std::uint64_t wake = now + EVENTS_INTERVAL_NS;
            if (!VIEW.paused) {
                const auto next_due =
                    VIEW.origin_ns + static_cast<std::uint64_t>(
                                         static_cast<double>(VIEW.frame + 1 - VIEW.origin_frame) *
                                         1e9 / static_cast<double>(VIEW.pace));
                wake = std::min(wake, next_due);
            }
            sleep_until_ns(wake);
        }
    }
    CLOSEGRAPH();
    set_key_listener(nullptr);
    return lab_interrupted() ? LAB_INTERRUPTED : LAB_OK;
}

} // namespace flyswarm
