// SPDX-License-Identifier: MIT
#include "lab/progress.hpp"

#include "platform/clock.hpp"

#include <cstdio>
#include <unistd.h>

namespace flyswarm {

namespace {
// Draws a one-line bar on standard error at a limited rate. progress_start fixes the start time
// and the earliest moment of the first draw. progress_update takes the running count and returns
// early until next_draw_ns has come, then redraws the line in place; progress_end wipes the line
// if one was drawn. The three share just the progress value the caller holds.
constexpr std::uint64_t FIRST_DRAW_NS = 1'000'000'000; // short work shows no bar at all
constexpr std::uint64_t REDRAW_NS = 100'000'000;
constexpr int BAR_WIDTH = 30;
} // namespace

progress progress_start(const char* unit, std::uint64_t total) {
    const std::uint64_t now = monotonic_ns();
    return progress{unit, total, now, now + FIRST_DRAW_NS, false, isatty(STDERR_FILENO) == 1};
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
    const double seconds = static_cast<double>(now - bar.start_ns) / 1e9;
    const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0;
    const double share =
        bar.total > 0 ? static_cast<double>(done) / static_cast<double>(bar.total) : 1;
    // Truncated, so the last cell fills when done reaches total: 50 of 200 gives 0.25 * 30 = 7.5,
    // drawn as 7 cells.
    const auto filled = static_cast<int>(share * BAR_WIDTH);
    char cells[BAR_WIDTH + 1];
    for (int i = 0; i < BAR_WIDTH; ++i) {
        cells[i] = i < filled ? '#' : '.';
    }
    cells[BAR_WIDTH] = '\0';
    // The subtraction is unsigned, so done must not exceed total. Adding 0.5 rounds to the nearest
    // second: 90 left at 40/s is 2.25, shown as 0:02.
    const long left =
        rate > 0 ? static_cast<long>(static_cast<double>(bar.total - done) / rate + 0.5) : 0;
    // Slow work (a few runs a second) keeps a decimal, or its rate would read 0/s or 1/s.
    std::fprintf(stderr, "\r[%s] %llu/%llu %s, %.*f/s, %ld:%02ld left \x1b[K", cells,
                 static_cast<unsigned long long>(done), static_cast<unsigned long long>(bar.total),
                 bar.unit, rate < 10 ? 1 : 0, rate, left / 60, left % 60);
    std::fflush(stderr);
    bar.shown = true;
}

void progress_end(progress& bar) {
    if (bar.shown) {
        std::fprintf(stderr, "\r\x1b[K");
        std::fflush(stderr);
        bar.shown = false;
    }
}

} // namespace flyswarm
