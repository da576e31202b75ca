// SPDX-License-Identifier: MIT
#include "lab/words/sampling_options.hpp"

#include "lab/run/frame_limit.hpp"
#include "lab/words/options.hpp"

namespace flyswarm {

namespace {
// Adds the frame options on top of add_number_option, with MAX_FRAMES converted once to the signed
// type it takes.
constexpr auto MOST = static_cast<std::int64_t>(MAX_FRAMES);
} // namespace

CLI::Option* add_frames_option(CLI::App& command, std::int64_t& frames, const std::string& help) {
    return add_number_option(command, "--frames", frames, 0, MOST, help)
        ->type_name("N")
        ->required();
}

// Not required: without it `every` keeps the caller's value, 1 in a fresh sampling_options.
CLI::Option* add_every_option(CLI::App& command, std::int64_t& every, const std::string& help) {
    return add_number_option(command, "--every", every, 1, MOST, help)->type_name("K");
}

} // namespace flyswarm
