// SPDX-License-Identifier: MIT
// A run's seed as text: what the lab's command line and its page accept, with the one rule that
// both tell the user.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace flyswarm {

// A seed is a decimal number 0 ... 18446744073709551615: digits only, no sign, no blanks.
std::optional<std::uint64_t> parse_seed(std::string_view text);

// Said, followed by ", not 'TEXT'", of a seed that parse_seed refuses.
inline constexpr std::string_view SEED_RULE =
    "the seed must be a decimal number from 0 to 18446744073709551615";

} // namespace flyswarm
