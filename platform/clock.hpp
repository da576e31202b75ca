// SPDX-License-Identifier: MIT
// The clock adapter: the time of day for the seed, and a monotonic clock for the window's pacing
// of its own work. Neither call is a system call on Linux (both go through the vDSO).
#pragma once

#include <cstdint>

namespace flyswarm {

// Nanoseconds since the epoch by the wall clock. Called once, by RANDOMIZE.
std::uint64_t time_of_day_ns();

// Nanoseconds of a clock that never goes back. Called by the window back end at every keyboard
// test, to decide whether the events are due to be read or the picture to be shown.
std::uint64_t monotonic_ns();

// Sleeps until the monotonic clock reads `when` (returns at once if it has passed). Called by
// the lab's viewer, which paces its frames; the program itself never sleeps.
void sleep_until_ns(std::uint64_t when);

} // namespace flyswarm
