// SPDX-License-Identifier: MIT
// The most frames a run takes, wherever a door is told how many (--frames, --every, --from, the
// page's frame, the module's step): a run-up that a person could wait for, and well inside every
// counter that holds a frame.
#pragma once

#include <cstdint>

namespace flyswarm {

inline constexpr std::uint64_t MAX_FRAMES = 1'000'000'000'000;

} // namespace flyswarm
