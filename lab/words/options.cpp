// SPDX-License-Identifier: MIT
#include "lab/words/options.hpp"

#include "lab/run/csv_row.hpp"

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

template <class Number>
CLI::Option* add_number(CLI::App& command, const std::string& name, Number& value, Number low,
                        Number high, const std::string& help) {
    const std::string range = std::to_string(low) + " to " + std::to_string(high);
    return command.add_option(name, value, help)
        ->transform(CLI::Validator(
            [low, high, range](std::string& text) -> std::string {
                const auto number = parse_decimal(text);
                if (!number || *number < static_cast<std::uint64_t>(low) ||
                    *number > static_cast<std::uint64_t>(high)) {
                    return "must be a whole number from " + range + " in decimal digits, not " +
                           shown(text);
                }
                // Handed on in its plain form, so that no other reading of it can differ.
                text = std::to_string(*number);
                return {};
            },
            ""));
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

CLI::Option* add_seed_option(CLI::App& command, std::string& text, const std::string& help) {
    return command.add_option("--seed", text, help + " (a whole pasted title will do)")
        ->type_name("S")
        ->check(CLI::Validator(
            [](std::string& value) -> std::string {
                return parse_seed_or_title(value)
                           ? std::string{}
                           : std::string(SEED_RULE) + ", not " + shown(value);
            },
            ""));
}

CLI::Option* add_number_option(CLI::App& command, const std::string& name, std::int64_t& value,
                               std::int64_t low, std::int64_t high, const std::string& help) {
    return add_number(command, name, value, low, high, help);
}

CLI::Option* add_number_option(CLI::App& command, const std::string& name, int& value, int low,
                               int high, const std::string& help) {
    return add_number(command, name, value, low, high, help);
}

void add_csv_options(CLI::App& command, std::string& path) {
    command.add_option("--csv", path, "Write the rows to FILE; - for standard output")
        ->type_name("FILE")
        ->required();
    command.add_flag("--crlf", CSV.crlf, "End the rows with CRLF, as RFC 4180 says, instead of LF");
}

CLI::Validator checked(bool (*valid)(const std::string&), std::string what) {
    return CLI::Validator(
        [valid, what](std::string& value) -> std::string {
            return valid(value) ? std::string{} : what + ", not " + shown(value);
        },
        "");
}

} // namespace flyswarm
