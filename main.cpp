// SPDX-License-Identifier: MIT
// The program entry: the platform, the seed, the scenario, the experiment, the exit status.
#include "display/experiment.hpp"
#include "model/model.hpp"
#include "platform/keyboard.hpp"
#include "platform/standard_streams.hpp"
#include "platform/startup.hpp"

int main() {
    flyswarm::open_closed_standard_streams();
    flyswarm::platform_start();
    flyswarm::RANDOMIZE();
    flyswarm::INPUTVARIABLES();
    flyswarm::SHITEXPERIMENT();
    // 0, or 255 with "^C" written when a break was requested during the run.
    return flyswarm::exit_status(0);
}
