// SPDX-License-Identifier: MIT
// A progress bar on standard error for work that takes more than about a second: what is done
// of how much, how fast, and how long is left. Shown only when standard error is a terminal,
// redrawn at most ten times a second, and wiped when the work ends.
#pragma once

#include <cstdint>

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

} // namespace flyswarm
