// SPDX-License-Identifier: MIT
// flyswarm-lab watch: a run in a window at a pace a person can follow. The same set-up, frame
// loop and window as the program; only the pacing and the keys are the viewer's own. The title
// always tells the picture on screen: it changes together with every picture shown. The
// program's watchdog ends the viewer on time when the display stops answering.
#include "lab/commands.hpp"
#include "lab/out/saved_picture.hpp"
#include "lab/run/pace.hpp"
#include "lab/run/run.hpp"
#include "lab/run/status_line.hpp"
#include "lab/run/viewer.hpp"
#include "lab/run/walk_stats.hpp"
#include "lab/words/options.hpp"
#include "lab/words/output_words.hpp"
#include "lab/words/scenario_options.hpp"
#include "model/random.hpp"
#include "platform/clock.hpp"
#include "platform/graphics.hpp"
#include "platform/keyboard.hpp"
#include "platform/watchdog.hpp"
#include "platform/window.hpp"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <string>

namespace flyswarm {

namespace {

// The window reads its keys at least this often.
constexpr std::uint64_t EVENTS_INTERVAL_NS = 4'000'000;
constexpr auto MAX_FROM = static_cast<std::int64_t>(MAX_FRAMES);
constexpr std::int64_t NO_FROM = -1;

constexpr const char* NO_DISPLAY_LINE = "flyswarm-lab: no display to open a window on";

constexpr const char* KEYS_TEXT =
    "Keys:\n"
    "  Space          pause, resume\n"
    "  Right or .     one frame, while paused\n"
    "  + (or =), -    the next pace up, down: 1, 2, 5, 10, 15, 30, 60, 120, 240, ... 61440\n"
    "                 frames/s, unpaced\n"
    "  0              back to 60 frames/s\n"
    "  r              the same seed again from frame 0\n"
    "  n              a new seed from frame 0\n"
    "  s              save the picture on screen as flyswarm-SEED-FRAME.png here\n"
    "  h or ?         these keys\n"
    "  q, Esc         quit\n";

struct watch_options {
    std::string seed;
    std::string fps = "60";
    std::int64_t from = NO_FROM;
};

// The window's side of the viewer: how often a picture can be shown.
struct watch_window {
    int refresh_rate; // the display's pictures a second: every frame is shown up to it
    std::uint64_t show_interval_ns;
    std::uint64_t next_show_ns;
    std::uint64_t next_events_ns;
};

watch_options WATCH;
viewer VIEW;
watch_window SCREEN;
seeded_run RUN;
status_line STATUS;

void on_key(const key_press& key) {
    viewer_key(VIEW, command_of(key), monotonic_ns());
}

void show() {
    char title[192];
    viewer_title(VIEW, title);
    window_show();
    set_title(title);
    status_note(STATUS, VIEW, RUN.walk);
    VIEW.changed = false;
}

void next_frame() {
    advance(RUN, 1);
    viewer_ran(VIEW, 1);
}

// Runs the frames up to the viewer's target, but never past the time of the next picture, so
// that a pace above what the machine can do still shows a picture at the display's rate.
void run_due_frames(std::uint64_t now) {
    const std::uint64_t due = viewer_target(VIEW, now);
    const std::uint64_t until = now + SCREEN.show_interval_ns;
    while (VIEW.frame < due) {
        next_frame();
        if ((VIEW.frame & 63) == 0 && monotonic_ns() >= until) {
            break;
        }
    }
    viewer_arrive(VIEW, now);
}

// Frame 0 of the viewer's seed, at the pace in force.
void begin_again() {
    start_run(RUN, VIEW.seed, CHOSEN);
    viewer_begin(VIEW, monotonic_ns());
}

// A new seed from the time of day, never the one on screen.
std::uint64_t new_seed() {
    const std::uint64_t seed = time_of_day_ns();
    return seed != VIEW.seed ? seed : seed + 1;
}

// Text for the person at the keyboard goes to standard output, with the status line out of
// its way while it is written.
void tell(const char* text) {
    status_wipe(STATUS);
    std::fputs(text, stdout);
    std::fflush(stdout);
}

void save_on_screen() {
    VIEW.save = false;
    if (VIEW.changed) {
        show(); // the picture saved is the one on screen, and the title names it
    }
    const std::string name = saved_picture_name(VIEW.seed, VIEW.frame);
    std::string error;
    if (save_picture(name, error)) {
        tell((name + "\n").c_str());
    } else {
        status_wipe(STATUS);
        std::fprintf(stderr, "flyswarm-lab: %s\n", cannot_write_line(name, error).c_str());
    }
}

// The keys' requests that are not about frames.
void carry_out_requests() {
    if (VIEW.new_seed) {
        VIEW.seed = new_seed();
        begin_again();
    }
    if (VIEW.restart) {
        begin_again();
    }
    if (VIEW.help) {
        VIEW.help = false;
        tell(KEYS_TEXT);
    }
    if (VIEW.save) {
        save_on_screen();
    }
}

// Until the next thing to do: the events, or the next frame at the pace. Unpaced, and during
// the run-up, the frames never wait.
void sleep_until_due(std::uint64_t now) {
    const std::uint64_t wait = viewer_wait_ns(VIEW, now);
    if (wait != 0) {
        sleep_until_ns(now + std::min(wait, EVENTS_INTERVAL_NS));
    }
}

void view_loop() {
    while (!VIEW.quit && !end_was_requested()) {
        std::uint64_t now = monotonic_ns();
        if (now >= SCREEN.next_events_ns) {
            window_read_events();
            SCREEN.next_events_ns = now + EVENTS_INTERVAL_NS;
        }
        carry_out_requests();
        // The keys may have changed the pace, and its origin, since the clock was read.
        run_due_frames(monotonic_ns());
        now = monotonic_ns();
        // Up to the display's rate every frame is shown; above it the latest, at that rate.
        const bool every_frame =
            VIEW.run_up_to == 0 &&
            (VIEW.paused || (VIEW.pace != UNPACED && VIEW.pace <= SCREEN.refresh_rate));
        if (VIEW.changed && (every_frame || now >= SCREEN.next_show_ns)) {
            show();
            SCREEN.next_show_ns = now + SCREEN.show_interval_ns;
        }
        status_write_due(STATUS, now);
        sleep_until_due(now);
    }
}

} // namespace

CLI::App* declare_watch(CLI::App& lab) {
    CLI::App* watch = lab.add_subcommand(
        "watch", "Play a run in a window at a human pace. Keys: Space pause/resume, Right or . "
                 "one frame while paused, + and - the next pace up and down, 0 back to 60, r "
                 "start again, n a new seed, s save the picture, h or ? the keys, q or Esc quit");
    add_seed_option(*watch, WATCH.seed,
                    "The run's seed, as flyswarm's window title shows it (default: a new one "
                    "from the time of day)");
    watch
        ->add_option("--fps", WATCH.fps,
                     "F: frames a second, 1 to 61440, or 'max' for unpaced (default 60)")
        ->type_name("F")
        ->check(checked([](const std::string& value) { return parse_pace(value).has_value(); },
                        "the pace must be a whole number of frames a second from 1 to 61440, "
                        "or max"));
    add_number_option(*watch, "--from", WATCH.from, 0, MAX_FROM,
                      "N: start paused at frame N; the frames before it run unpaced")
        ->type_name("N");
    add_scenario_choice(*watch);
    return watch;
}

int cmd_watch() {
    if (WATCH.seed.empty()) {
        RANDOMIZE();
        VIEW.seed = random_seed();
    } else {
        VIEW.seed = *parse_seed_or_title(WATCH.seed);
    }
    VIEW.pace = *parse_pace(WATCH.fps);
    if (WATCH.from != NO_FROM) {
        VIEW.run_up_to = static_cast<std::uint64_t>(WATCH.from);
        VIEW.paused = WATCH.from == 0;
    }
    // From here the program's own ways out: a display that does not open within the start-up
    // limit, or that stops answering, cannot keep the viewer from its end.
    set_watchdog_exits(watchdog_exit{LAB_NO_DISPLAY, NO_DISPLAY_LINE, true},
                       watchdog_exit{LAB_INTERRUPTED, nullptr, false});
    install_signal_handlers();
    use_graphics_backend(WINDOW);
    set_key_listener(on_key);
    startup_begins();
    if (!start_run(RUN, VIEW.seed, CHOSEN)) {
        if (!claim_end(LAB_NO_DISPLAY)) {
            wait_for_end(); // the watchdog's start-up limit came first, with the same line
        }
        std::fprintf(stderr, "%s\n", NO_DISPLAY_LINE);
        return LAB_NO_DISPLAY;
    }
    status_start(STATUS);
    SCREEN.refresh_rate = window_refresh_rate();
    SCREEN.show_interval_ns = 1'000'000'000ULL / static_cast<std::uint64_t>(SCREEN.refresh_rate);
    viewer_repace(VIEW, VIEW.pace, monotonic_ns());
    show();
    view_loop();
    CLOSEGRAPH();
    set_key_listener(nullptr);
    status_end(STATUS);
    const int status = end_signalled() ? LAB_INTERRUPTED : LAB_OK;
    if (!claim_end(status)) {
        wait_for_end();
    }
    return status;
}

} // namespace flyswarm
