// SPDX-License-Identifier: MIT
#include "lab/out/progress.hpp"

#include "platform/clock.hpp"

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace flyswarm {

namespace {

constexpr std::uint64_t FIRST_DRAW_NS = 1'000'000'000; // short work shows no bar at all
constexpr std::uint64_t REDRAW_NS = 100'000'000;
constexpr int BAR_WIDTH = 30;
constexpr char WIPE[] = "\r\x1b[K";

// Whether a bar is on screen, for the signal handler.
volatile std::sig_atomic_t SHOWN = 0;

} // namespace

progress progress_start(const char* unit, std::uint64_t total) {
    const std::uint64_t now = monotonic_ns();
    return progress{unit, total, now, now + FIRST_DRAW_NS, false, isatty(STDERR_FILENO) == 1};
}

std::string progress_text(const progress& bar, std::uint64_t done, std::uint64_t now_ns) {
    const double seconds =
        now_ns > bar.start_ns ? static_cast<double>(now_ns - bar.start_ns) / 1e9 : 0;
    const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0;
    const double share =
        bar.total > 0 ? static_cast<double>(done) / static_cast<double>(bar.total) : 1;
    const auto filled = static_cast<int>(share * BAR_WIDTH);
    char cells[BAR_WIDTH + 1];
    for (int i = 0; i < BAR_WIDTH; ++i) {
        cells[i] = i < filled ? '#' : '.';
    }
    cells[BAR_WIDTH] = '\0';
    const std::uint64_t remaining = bar.total > done ? bar.total - done : 0;
    const long left = rate > 0 ? static_cast<long>(static_cast<double>(remaining) / rate + 0.5) : 0;
    // Slow work (a few runs a second) keeps a decimal, or its rate would read 0/s or 1/s.
    char text[200];
    std::snprintf(text, sizeof text, "[%s] %llu/%llu %s, %.*f/s, %ld:%02ld left", cells,
                  static_cast<unsigned long long>(done), static_cast<unsigned long long>(bar.total),
                  bar.unit, rate < 10 ? 1 : 0, rate, left / 60, left % 60);
    return text;
}

void progress_update(progress& bar, std::uint64_t done) {
    if (!bar.terminal) {
        return;
    }
    const std::uint64_t now = monotonic_ns();
    if (now < bar.next_draw_ns) {
        return;
    }
    bar.next_draw_ns = now + REDRAW_NS;
    // Marked first: a signal in the middle of the drawing still wipes what was drawn.
    bar.shown = true;
    SHOWN = 1;
    std::fprintf(stderr, "\r%s \x1b[K", progress_text(bar, done, now).c_str());
    std::fflush(stderr);
}

void progress_end(progress& bar) {
    if (bar.shown) {
        progress_wipe();
        bar.shown = false;
    }
}

void progress_wipe() {
    if (SHOWN) {
        SHOWN = 0;
        const ssize_t written = write(STDERR_FILENO, WIPE, sizeof WIPE - 1);
        static_cast<void>(written); // nothing to be done about a terminal that is gone
    }
}

} // namespace flyswarm
