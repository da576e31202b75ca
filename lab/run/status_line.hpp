// SPDX-License-Identifier: MIT
// The viewer's status line: one line on standard error, when that is a terminal, rewritten in
// place at most ten times a second and wiped at the end. It tells the run and the numbers of
// `stats` for the picture on screen; the picture itself never shows them.
#pragma once

#include "lab/run/viewer.hpp"
#include "lab/run/walk_stats.hpp"

#include <cstddef>
#include <cstdint>

namespace flyswarm {

struct status_line {
    bool terminal;
    int fd;       // the terminal, written without blocking
    bool pending; // `text` is newer than the line on the terminal
    bool shown;
    bool cut; // the last line reached the terminal in part only
    std::uint64_t next_write_ns;
    status_fields fields; // the line's fields, fitted to the terminal's width when written
};

// Called once, before the first picture.
void status_start(status_line& status);

// Called each time the window shows a new picture: the line for it, written when due.
void status_note(status_line& status, const viewer& view, walk_tracker& walk);

// Called by the viewer's loop: writes the line if it changed and the last write is 100 ms old.
void status_write_due(status_line& status, std::uint64_t now_ns);

// Wipes the line before other text goes to the terminal; it is written again when due.
void status_wipe(status_line& status);

// Wipes the line for good, at the end.
void status_end(status_line& status);

} // namespace flyswarm
