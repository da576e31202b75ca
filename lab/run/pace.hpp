// SPDX-License-Identifier: MIT
// The viewer's paces: one fixed ladder that + climbs and - descends, so that every step can be
// undone exactly, from 1 frame a second to 61440 and then unpaced.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace flyswarm {

// Frames a second; UNPACED runs the frames as fast as the machine goes.
inline constexpr std::int64_t UNPACED = 0;
inline constexpr std::int64_t MAX_PACE = 61'440;
inline constexpr std::int64_t DEFAULT_PACE = 60;

// Called by the viewer's keys. The next rung up (UNPACED above MAX_PACE, and UNPACED stays) and
// the next rung down (1 stays). A pace between two rungs goes to the nearer one that way.
std::int64_t faster(std::int64_t pace);
std::int64_t slower(std::int64_t pace);

// Called by the command line: a whole number of frames a second from 1 to MAX_PACE, or "max"
// for UNPACED; digits only.
std::optional<std::int64_t> parse_pace(std::string_view text);

// "60 frames/s" or "unpaced", into `out` (at least 32 bytes).
void pace_text(std::int64_t pace, char* out);

} // namespace flyswarm
