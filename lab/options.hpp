// SPDX-License-Identifier: MIT
// Option values that the lab's subcommands share, checked while the command line is parsed so
// that a bad value gets its one line and status 2 before anything runs.
#pragma once

#include <CLI/CLI.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace flyswarm {

// A seed is a decimal number 0 ... 18446744073709551615: digits only, no sign, no blanks.
std::optional<std::uint64_t> parse_seed(std::string_view text);

// Adds --seed to the subcommand; the value lands in `text` and is checked by parse_seed.
CLI::Option* add_seed_option(CLI::App& command, std::string& text, const std::string& help);

} // namespace flyswarm
