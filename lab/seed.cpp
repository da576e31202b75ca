// SPDX-License-Identifier: MIT
#include "lab/seed.hpp"

#include <limits>

namespace flyswarm {

// Builds the number digit by digit and refuses one too large before the multiplication could wrap.
std::optional<std::uint64_t> parse_seed(std::string_view text) {
    if (text.empty() || text.size() > 20) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // At 1844674407370955161 a further 5 passes; for a 6 the limit is one lower and it is
        // refused.
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
            return std::nullopt;
        }
        value = value * 10 + digit;
    }
    return value;
}

} // namespace flyswarm
