// SPDX-License-Identifier: MIT
// The bounds of record's pictures, for its options and the module's png and gif.
#pragma once

#include <string>
#include <string_view>

namespace flyswarm {

// --scale S: each pixel replicated S times each way.
inline constexpr int MAX_SCALE = 8;

// --delay MS: how long a GIF shows each kept frame.
inline constexpr int MIN_DELAY_MS = 20;
inline constexpr int MAX_DELAY_MS = 655'350;

// Empty for a delay of MIN_DELAY_MS ... MAX_DELAY_MS that a GIF can hold (it counts hundredths
// of a second); else what is wrong with it, in the words of --delay's error line.
std::string delay_fault(int ms);

} // namespace flyswarm
