// SPDX-License-Identifier: MIT
#include "lab/run/status_line.hpp"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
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

// A terminal whose output is held (Ctrl-S), or that nobody reads, takes no more once its
// buffer is full: the rest of the line is dropped rather than the viewer kept waiting, and the
// next rewrite starts the line afresh. False when the text was cut.
bool write_all(int fd, const char* text, std::size_t length) {
    while (length > 0) {
        const ssize_t written = write(fd, text, length);
        if (written <= 0) {
            return false;
        }
        text += written;
        length -= static_cast<std::size_t>(written);
    }
    return true;
}

// Cancels an escape sequence that a cut line may have left open.
constexpr char CANCEL = '\x18';

} // namespace

void status_start(status_line& status) {
    status = status_line{};
    status.fd = -1;
    // The terminal opened again, so that its writes can be non-blocking without changing
    // standard error for the processes that share it.
    const char* name = isatty(STDERR_FILENO) == 1 ? ttyname(STDERR_FILENO) : nullptr;
    if (name != nullptr) {
        status.fd = open(name, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    }
    status.terminal = status.fd >= 0;
}

void status_note(status_line& status, const viewer& view, walk_tracker& walk) {
    if (!status.terminal) {
        return;
    }
    status_fields_of(view, walk_measure(walk), status.fields);
    status.pending = true;
}

void status_write_due(status_line& status, std::uint64_t now_ns) {
    if (!status.pending || now_ns < status.next_write_ns) {
        return;
    }
    status.next_write_ns = now_ns + REWRITE_NS;
    // Whole fields left out on a narrow terminal. The last column stays free: a line that
    // fills it leaves the cursor past the edge.
    const int fits = terminal_columns() - 1;
    char text[256];
    status_join(status.fields, fits, text, sizeof text);
    const std::size_t length = std::min(std::strlen(text), static_cast<std::size_t>(fits));
    char line[sizeof text + 8];
    std::size_t at = 0;
    if (status.cut) {
        line[at++] = CANCEL;
    }
    line[at++] = '\r';
    std::memcpy(line + at, text, length);
    std::memcpy(line + at + length, "\x1b[K", 3);
    status.cut = !write_all(status.fd, line, at + length + 3);
    // A line that did not reach the terminal whole is written again when due.
    status.pending = status.cut;
    status.shown = true;
}

void status_wipe(status_line& status) {
    if (status.shown) {
        status.cut =
            !write_all(status.fd, status.cut ? "\x18\r\x1b[K" : "\r\x1b[K", status.cut ? 5 : 4);
        status.shown = false;
        status.pending = true; // the same line again when due
    }
}

void status_end(status_line& status) {
    status_wipe(status);
    if (status.fd >= 0) {
        close(status.fd);
    }
    status.fd = -1;
    status.terminal = false;
    status.pending = false;
}

} // namespace flyswarm
