// SPDX-License-Identifier: MIT
#include "lab/run/numbers.hpp"

#include <limits>

namespace flyswarm {

namespace {
// Reads unsigned decimal numbers strictly, and quotes whatever was typed for use in an error line.
constexpr std::size_t SHOWN_LENGTH = 80;
} // namespace

std::optional<std::uint64_t> parse_decimal(std::string_view text) {
    if (text.empty()) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tested before multiplying, because unsigned arithmetic wraps silently. After
        // 1844674407370955161 a further 5 still fits and gives the maximum; a 6 lowers the bound
        // to 1844674407370955160 and is refused.
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
            return std::nullopt;
        }
        value = value * 10 + digit;
    }
    return value;
}

std::string shown(std::string_view value) {
    std::string text = "'";
    std::size_t count = 0;
    for (const char c : value) {
        // Counts bytes of the input, so an escaped byte counts once although it adds four
        // characters, and the line can grow longer than 80.
        if (count == SHOWN_LENGTH) {
            text += "...";
            break;
        }
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) {
            static constexpr char HEX[] = "0123456789abcdef";
            text += "\\x";
            text += HEX[byte >> 4];
            text += HEX[byte & 15];
        } else {
            text += c;
        }
        ++count;
    }
    return text + "'";
}

} // namespace flyswarm
