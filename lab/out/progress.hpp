// SPDX-License-Identifier: MIT
// A progress bar on standard error for work that takes more than about a second: what is done
// of how much, how fast, and how long is left. Shown only when standard error is a terminal,
// redrawn at most ten times a second, and wiped when the work ends, also when it is ended by a
// signal or a failure.
#pragma once

#include <cstdint>
#include <string>

namespace flyswarm {

struct progress {
    const char* unit; // "frames", "runs"
    std::uint64_t total;
    std::uint64_t start_ns;
    std::uint64_t next_draw_ns;
    bool shown;
    bool terminal;
};

progress progress_start(const char* unit, std::uint64_t total);

// Cheap between redraws: one clock read.
void progress_update(progress& bar, std::uint64_t done);

void progress_end(progress& bar);

// The bar's text for `done` at the monotonic time `now_ns`, without the terminal's controls.
std::string progress_text(const progress& bar, std::uint64_t done, std::uint64_t now_ns);

// Wipes a bar that is on screen. Async-signal-safe: the signal handler and lab_fail call it.
void progress_wipe();

} // namespace flyswarm
