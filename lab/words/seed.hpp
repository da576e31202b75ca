// SPDX-License-Identifier: MIT
// The seed as the lab reads it, on the command line and on the lab's page alike.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace flyswarm {

// A seed is a decimal number, as parse_decimal reads it.
std::optional<std::uint64_t> parse_seed(std::string_view text);

// A seed, or a window title pasted whole ("flyswarm — seed S · frame N", the viewer's
// "flyswarm-lab — seed S — ...", or xprop's line that quotes either): its seed S.
std::optional<std::uint64_t> parse_seed_or_title(std::string_view text);

// What a seed must be, in the words of --seed's error line.
inline constexpr const char* SEED_RULE =
    "the seed must be a decimal number from 0 to 18446744073709551615 or a pasted window title";

} // namespace flyswarm
