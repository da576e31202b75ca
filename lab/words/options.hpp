// SPDX-License-Identifier: MIT
// Option values that the lab's subcommands share, checked while the command line is parsed so
// that a bad value gets its one line and status 2 before anything runs. Every number is read by
// one parser, parse_decimal.
#pragma once

#include "lab/run/numbers.hpp"
#include "lab/words/seed.hpp"

#include <CLI/CLI.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace flyswarm {

// Adds --seed to the subcommand; the value lands in `text` and is read by parse_seed_or_title.
CLI::Option* add_seed_option(CLI::App& command, std::string& text, const std::string& help);

// Adds a whole-number option low ... high, read by parse_decimal.
CLI::Option* add_number_option(CLI::App& command, const std::string& name, std::int64_t& value,
                               std::int64_t low, std::int64_t high, const std::string& help);
CLI::Option* add_number_option(CLI::App& command, const std::string& name, int& value, int low,
                               int high, const std::string& help);

// Adds --csv FILE (required; - for standard output) and --crlf, which chooses RFC 4180's CRLF
// line ends instead of LF for every row the lab writes.
void add_csv_options(CLI::App& command, std::string& path);

// A validator that refuses a value with "WHAT, not 'VALUE'" unless `valid` holds.
CLI::Validator checked(bool (*valid)(const std::string&), std::string what);

} // namespace flyswarm
