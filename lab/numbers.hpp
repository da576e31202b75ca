// SPDX-License-Identifier: MIT
// The one reading of a number typed on the lab's command line: plain decimal digits, no sign,
// no blanks, no base prefix, so that 010 is ten and 0x10 or +5 is refused.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace flyswarm {

// Plain decimal digits 0 ... 18446744073709551615; empty for anything else.
std::optional<std::uint64_t> parse_decimal(std::string_view text);

} // namespace flyswarm
