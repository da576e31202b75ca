// SPDX-License-Identifier: MIT
// Option values that the lab's subcommands share, checked while the command line is parsed so
// that a bad value gets its one line and status 2 before anything runs.
#pragma once

#include "lab/seed.hpp"

#include <CLI/CLI.hpp>

#include <string>

namespace flyswarm {

// Adds --seed to the subcommand; the value lands in `text` and is checked by parse_seed.
CLI::Option* add_seed_option(CLI::App& command, std::string& text, const std::string& help);

} // namespace flyswarm
