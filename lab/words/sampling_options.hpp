// SPDX-License-Identifier: MIT
// The frames of a run and which of them a command writes: frame 0, every K-th frame and frame N,
// as record, stats and trace take them (and sweep its --frames).
#pragma once

#include <CLI/CLI.hpp>

#include <cstdint>
#include <string>

namespace flyswarm {

struct sampling_options {
    std::int64_t frames = 0; // N
    std::int64_t every = 1;  // K
};

// Adds --frames N, required, 0 ... MAX_FRAMES.
CLI::Option* add_frames_option(CLI::App& command, std::int64_t& frames, const std::string& help);

// Adds --every K, 1 ... MAX_FRAMES.
CLI::Option* add_every_option(CLI::App& command, std::int64_t& every, const std::string& help);

} // namespace flyswarm
