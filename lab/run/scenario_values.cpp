// SPDX-License-Identifier: MIT
// Parsing the chosen values strictly (digits only, no blanks, no signs) and putting them in place.
#include "lab/run/scenario_values.hpp"

#include "lab/run/numbers.hpp"
#include "model/scenario.hpp"
#include "model/world.hpp"

namespace flyswarm {

// Turns the text of chosen values into checked integers and later writes them over the scenario's
// globals. Each parser returns an empty optional or an empty list for text it refuses, so a list
// is taken whole or not at all. apply_choice then writes just the values that are present and
// checks no range itself. Tenths travel as integers 1 ... 9 and become reals only there.
scenario_choice CHOSEN;

namespace {

// A whole number low ... high, written as plain digits.
std::optional<int> parse_whole(std::string_view text, int low, int high) {
    const auto value = parse_decimal(text);
    // Compared in unsigned 64 bits before the cast, so a huge number is refused instead of
    // wrapping into range. low must not be negative.
    if (!value || *value < static_cast<std::uint64_t>(low) ||
        *value > static_cast<std::uint64_t>(high)) {
        return std::nullopt;
    }
    return static_cast<int>(*value);
}

// "0.k" or ".k", and trailing zeros: 0.5, .5, 0.50.
std::optional<int> parse_tenth(std::string_view text) {
    // One leading zero at most is dropped: "0.50" gives 5, while "00.5" becomes "0.5", has no
    // point in front and is refused.
    if (text.starts_with('0')) {
        text.remove_prefix(1);
    }
    if (text.size() < 2 || text[0] != '.' || text[1] < '1' || text[1] > '9') {
        return std::nullopt;
    }
    for (const char c : text.substr(2)) {
        if (c != '0') {
            return std::nullopt;
        }
    }
    return text[1] - '0';
}

template <class Parse>
std::vector<int> parse_list(std::string_view text, Parse parse) {
    std::vector<int> values;
    for (;;) {
        const std::size_t comma = text.find(',');
        // For the last item comma is npos, and substr then takes all that is left.
        const auto value = parse(text.substr(0, comma));
        if (!value) {
            return {};
        }
        values.push_back(*value);
        if (comma == std::string_view::npos) {
            return values;
        }
        text.remove_prefix(comma + 1);
    }
}

std::int16_t coordinate(int value) {
    return static_cast<std::int16_t>(value);
}

} // namespace

std::vector<int> parse_tenths(std::string_view text) {
    return parse_list(text, parse_tenth);
}

std::vector<int> parse_flies(std::string_view text) {
    return parse_list(text, [](std::string_view item) { return parse_whole(item, 1, MAX_FLIES); });
}

std::optional<scenario_point> parse_point(std::string_view text) {
    const std::size_t comma = text.find(',');
    if (comma == std::string_view::npos) {
        return std::nullopt;
    }
    const auto x = parse_whole(text.substr(0, comma), 1, MAX_POINT_X);
    // Everything after the first comma counts as y, so "10,20,30" is refused for its second comma.
    const auto y = parse_whole(text.substr(comma + 1), 1, MAX_POINT_Y);
    if (!x || !y) {
        return std::nullopt;
    }
    return scenario_point{*x, *y};
}

void apply_choice(const scenario_choice& choice) {
    if (choice.start) {
        BEGINX = coordinate(choice.start->x);
        BEGINY = coordinate(choice.start->y);
    }
    if (choice.dung) {
        SHITX = coordinate(choice.dung->x);
        SHITY = coordinate(choice.dung->y);
    }
    if (choice.eater) {
        ENEMYX = coordinate(choice.eater->x);
        ENEMYY = coordinate(choice.eater->y);
    }
    if (choice.flies) {
        PIXNUMBER = static_cast<std::int16_t>(*choice.flies);
    }
    // The same real as the drawn value k / 10.
    if (choice.hunger_tenths) {
        HUNGRY = static_cast<double>(*choice.hunger_tenths) / 10.0;
    }
    if (choice.fear_tenths) {
        FEAR = static_cast<double>(*choice.fear_tenths) / 10.0;
    }
}

} // namespace flyswarm
