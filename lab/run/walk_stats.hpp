// SPDX-License-Identifier: MIT
// Numbers about the walk: how far the flies stand from the dung and the fly-eater after a
// frame, and which of them have reached the dung so far. Read from the model's own positions.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace flyswarm {

// Flies within this Euclidean distance of the dung, in px, count as near it.
inline constexpr int NEAR_DUNG = 10;
// A fly that stands within this distance of the dung at the end of a frame has reached it.
inline constexpr int REACH_DUNG = 1;

// Which flies have stood on or next to the dung at the end of a frame so far.
struct walk_tracker {
    std::array<bool, 1000> reached_fly; // by fly index, as PIXELS
    int reached;
    std::array<double, 1000> scratch; // distances for the median; no allocation per row
};

// One row of numbers after a frame.
struct walk_row {
    int near_dung;
    double mean_dung;
    double median_dung; // the mean of the two middle values for an even count
    double mean_eater;
    int reached;
};

// Called after the set-up: no fly has reached the dung yet, then frame 0 counts.
void walk_start(walk_tracker& walk);

// Called after every frame: flies now within REACH_DUNG of the dung are counted once.
void walk_frame(walk_tracker& walk);

// The row for the flies where they stand now.
walk_row walk_measure(walk_tracker& walk);

} // namespace flyswarm
