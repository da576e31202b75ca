// SPDX-License-Identifier: MIT
#include "lab/words/seed.hpp"

#include "lab/run/numbers.hpp"

namespace flyswarm {

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// The text without blanks and line ends around it, as a pasted title may have them.
std::string_view trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

} // namespace

std::optional<std::uint64_t> parse_seed(std::string_view text) {
    return parse_decimal(text);
}

std::optional<std::uint64_t> parse_seed_or_title(std::string_view text) {
    if (const auto seed = parse_seed(text)) {
        return seed;
    }
    // As pasted from the window, or from xprop's line about it: "... = \"flyswarm — seed S\"".
    std::string_view title = trimmed(text);
    const std::size_t name = title.find("flyswarm");
    if (name == std::string_view::npos) {
        return std::nullopt;
    }
    title.remove_prefix(name);
    constexpr std::string_view SEED = "seed ";
    const std::size_t at = title.find(SEED);
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    std::string_view digits = title.substr(at + SEED.size());
    std::size_t size = 0;
    while (size < digits.size() && is_digit(digits[size])) {
        ++size;
    }
    // "seed 12x" is no title of ours.
    if (size < digits.size() && digits[size] != ' ' && digits[size] != '"') {
        return std::nullopt;
    }
    return parse_seed(digits.substr(0, size));
}

} // namespace flyswarm
