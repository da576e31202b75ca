// SPDX-License-Identifier: MIT
// The one reading of a number typed on the lab's command line: plain decimal digits, no sign,
// no blanks, no base prefix, so that 010 is ten and 0x10 or +5 is refused.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace flyswarm {

// Plain decimal digits 0 ... 18446744073709551615; empty for anything else.
std::optional<std::uint64_t> parse_decimal(std::string_view text);

// A value as an error line shows it: in quotes, control characters escaped, cut after about 80
// characters, so that the line stays one short line whatever was typed.
std::string shown(std::string_view value);

} // namespace flyswarm
