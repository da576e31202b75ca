// SPDX-License-Identifier: MIT
#include "lab/words/options.hpp"

#include "lab/run/csv_row.hpp"

namespace flyswarm {

namespace {

// Builds CLI11 options whose text is tested while the command line is parsed: the validators
// return a message for a bad value and an empty string for a good one. Numbers pass through
// add_number, a transform that rewrites the text before CLI11 converts it into the caller's
// variable; the seed and checked() test the text and leave it as typed. The options keep
// references to the caller's variables, so these must outlive the parse.
template <class Number>
CLI::Option* add_number(CLI::App& command, const std::string& name, Number& value, Number low,
                        Number high, const std::string& help) {
    const std::string range = std::to_string(low) + " to " + std::to_string(high);
    return command.add_option(name, value, help)
        ->transform(CLI::Validator(
            [low, high, range](std::string& text) -> std::string {
                // The bounds are compared as std::uint64_t, so a number too large for an int is
                // refused before CLI11 converts it. Neither bound may be negative: -1 would turn
                // into the largest 64-bit value.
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

CLI::Option* add_seed_option(CLI::App& command, std::string& text, const std::string& help) {
    return command.add_option("--seed", text, help + " (a whole pasted title will do)")
        ->type_name("S")
        ->check(CLI::Validator(
            [](std::string& value) -> std::string {
                // Tests whether a seed was found, not its value, so seed 0 passes.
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

// add_number deduces one type from value, low and high, hence an overload for each type.
CLI::Option* add_number_option(CLI::App& command, const std::string& name, int& value, int low,
                               int high, const std::string& help) {
    return add_number(command, name, value, low, high, help);
}

void add_csv_options(CLI::App& command, std::string& path) {
    command.add_option("--csv", path, "Write the rows to FILE; - for standard output")
        ->type_name("FILE")
        ->required();
    // Bound to the shared CSV settings, not to a variable of the command.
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
