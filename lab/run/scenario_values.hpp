// SPDX-License-Identifier: MIT
// Scenario values chosen on the lab's command line: parsed and checked against the ranges of
// the drawn scenario, and put in place over the drawn values after the ten draws, so that a
// seed's random stream stays the same whatever is chosen.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace flyswarm {

struct scenario_point {
    int x, y;
};

// The values put in place; a value left empty keeps its drawn value.
struct scenario_choice {
    std::optional<scenario_point> start, dung, eater;
    std::optional<int> flies;
    std::optional<int> hunger_tenths, fear_tenths; // k for k / 10
};

// The values chosen on the command line of a run of one scenario (watch, record, stats,
// trace); start_run puts them in place after every draw of a scenario.
extern scenario_choice CHOSEN;

// "0.1,0.5,0.9": tenths 0.1 ... 0.9, each as k = 1 ... 9. Empty for a bad list.
std::vector<int> parse_tenths(std::string_view text);

// "1,250,499": numbers of flies 1 ... 499. Empty for a bad list.
std::vector<int> parse_flies(std::string_view text);

// "X,Y" with x 1 ... 498 and y 1 ... 463, like every drawn point.
std::optional<scenario_point> parse_point(std::string_view text);

// What a refused value is told after its name ("the hunger must be ..."), on the command line
// and on the lab's page alike.
inline constexpr std::string_view TENTH_RULE = "must be a tenth from 0.1 to 0.9";
inline constexpr std::string_view FLIES_RULE = "must be a whole number from 1 to 499";
inline constexpr std::string_view POINT_RULE =
    "must be X,Y with x from 1 to 498 and y from 1 to 463";

// Called between draw_scenario and begin_run.
void apply_choice(const scenario_choice& choice);

} // namespace flyswarm
