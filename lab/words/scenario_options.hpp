// SPDX-License-Identifier: MIT
// The scenario options, declared once for every subcommand that runs the model: --hunger,
// --fear, --flies, --start, --dung and --eater. Each run draws its scenario from its seed first
// (all ten draws), then the chosen values are put in place. sweep takes lists of them; the
// commands of one run take one value each.
#pragma once

#include "lab/run/scenario_values.hpp"

#include <CLI/CLI.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace flyswarm {

// sweep's lists; an empty list keeps the drawn value.
struct scenario_lists {
    std::vector<int> hunger, fear, flies; // tenths k for k / 10; numbers of flies
    std::vector<scenario_point> start, dung, eater;
};

// sweep: --hunger, --fear and --flies take comma-separated lists, the points are repeated for
// several; a value given twice is refused, as it would only double the rows.
void add_scenario_lists(CLI::App& command, scenario_lists& lists);

// watch, record, stats, trace: one value each, into CHOSEN.
void add_scenario_choice(CLI::App& command);

// What a value of the option ("--hunger" ... "--eater") must be, in the words of its error line,
// e.g. "the hunger must be a tenth from 0.1 to 0.9". For the Python module's errors.
std::string scenario_rule(std::string_view option);

} // namespace flyswarm
