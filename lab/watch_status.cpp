// SPDX-License-Identifier: MIT
#include "lab/watch_status.hpp"

#include "lab/watch_pace.hpp"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace flyswarm {

namespace {

constexpr std::uint64_t REWRITE_NS = 100'000'000;
// A line longer than the terminal would wrap, and the next rewrite would start a new line.
constexpr int DEFAULT_COLUMNS = 80;

int terminal_columns() {
    winsize size{};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
        return size.ws_col;
    }
    return DEFAULT_COLUMNS;
}

// A terminal whose output is held (Ctrl-S) takes no more once its buffer is full; the line
// then waits rather than the viewer. False when nothing could be written now.
bool terminal_takes_output() {
    pollfd out{STDERR_FILENO, POLLOUT, 0};
    return poll(&out, 1, 0) == 1 && (out.revents & POLLOUT) != 0;
}

void write_all(const char* text, std::size_t length) {
    while (length > 0) {
        const ssize_t written = write(STDERR_FILENO, text, length);
        if (written <= 0) {
            return; // the terminal went away: the line is lost, the viewer goes on
        }
        text += written;
        length -= static_cast<std::size_t>(written);
    }
}

} // namespace

void status_start(status_line& status) {
    status = status_line{};
    status.terminal = isatty(STDERR_FILENO) == 1;
}

void status_text(const viewer& view, const walk_row& numbers, char* out, std::size_t size) {
    char pace[32];
    pace_text(view.pace, pace);
    char dung[32];
    char eater[32];
    format_distance(numbers.mean_dung, dung);
    format_distance(numbers.mean_eater, eater);
    std::snprintf(out, size,
                  "seed %" PRIu64 "  frame %" PRIu64 "  %s%s  near_dung %d  reached %d  "
                  "mean_dung %s  mean_eater %s",
                  view.seed, view.frame, pace, view.paused ? "  paused" : "", numbers.near_dung,
                  numbers.reached, dung, eater);
}

void status_note(status_line& status, const viewer& view, walk_tracker& walk) {
    if (!status.terminal) {
        return;
    }
    status_text(view, walk_measure(walk), status.text, sizeof status.text);
    status.pending = true;
}

void status_write_due(status_line& status, std::uint64_t now_ns) {
    if (!status.pending || now_ns < status.next_write_ns || !terminal_takes_output()) {
        return;
    }
    status.pending = false;
    status.next_write_ns = now_ns + REWRITE_NS;
    char line[sizeof status.text + 8];
    // The last column stays free: a line that fills it leaves the cursor past the edge.
    const auto fits = static_cast<std::size_t>(terminal_columns() - 1);
    const std::size_t length = std::min(std::strlen(status.text), fits);
    line[0] = '\r';
    std::memcpy(line + 1, status.text, length);
    std::memcpy(line + 1 + length, "\x1b[K", 3);
    write_all(line, length + 4);
    status.shown = true;
}

void status_wipe(status_line& status) {
    if (status.shown && terminal_takes_output()) {
        write_all("\r\x1b[K", 4);
        status.shown = false;
        status.pending = true; // the same line again when due
    }
}

} // namespace flyswarm
