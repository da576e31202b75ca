// SPDX-License-Identifier: MIT
#include "lab/options.hpp"

namespace flyswarm {

// Registers --seed on a subcommand with a check that runs parse_seed during parsing, so a refused
// value is answered with SEED_RULE and the value in quotes.
CLI::Option* add_seed_option(CLI::App& command, std::string& text, const std::string& help) {
    return command.add_option("--seed", text, help)
        ->type_name("S")
        ->check(CLI::Validator(
            [](std::string& value) -> std::string {
                // CLI11 takes an empty string as a pass and any other text as the error.
                return parse_seed(value) ? std::string{}
                                         : std::string(SEED_RULE) + ", not '" + value + "'";
            },
            "SEED"));
}

} // namespace flyswarm
