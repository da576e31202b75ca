// SPDX-License-Identifier: MIT
// flyswarm-lab: the program's runs at a human pace, replayed from their seed, recorded,
// measured. A thin table of subcommands over the program's own model, drawing and frame loop.
#include "lab/commands.hpp"
#include "lab/signals.hpp"
#include "platform/standard_streams.hpp"

#include <CLI/CLI.hpp>

#include <cstdio>

#ifndef FLYSWARM_VERSION
#error "FLYSWARM_VERSION comes from the build"
#endif

namespace {

using namespace flyswarm;

constexpr lab_command COMMANDS[] = {
    {"watch", declare_watch, cmd_watch},
    {"record", declare_record, cmd_record},
    {"stats", declare_stats, cmd_stats},
    {"sweep", declare_sweep, cmd_sweep},
    {"join", declare_join, cmd_join},
};

} // namespace

int main(int argc, char** argv) {
    flyswarm::open_closed_standard_streams();
    CLI::App lab{"flyswarm-lab: watch, replay, record and measure the runs of flyswarm.\n"
                 "A seed from flyswarm's window title gives that run's scenario and paths again.",
                 "flyswarm-lab"};
    lab.set_version_flag("--version", "flyswarm-lab " FLYSWARM_VERSION);
    lab.require_subcommand(1);
    lab.fallthrough(false);
    CLI::App* chosen[std::size(COMMANDS)];
    for (std::size_t i = 0; i < std::size(COMMANDS); ++i) {
        chosen[i] = COMMANDS[i].declare(lab);
    }
    try {
        lab.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return lab.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return lab.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return lab.exit(e);
    } catch (const CLI::ParseError& e) {
        // One line, whatever went wrong; --help tells the rest.
        std::fprintf(stderr, "flyswarm-lab: %s (see flyswarm-lab --help)\n", e.what());
        return LAB_USAGE;
    }
    install_lab_signals();
    for (std::size_t i = 0; i < std::size(COMMANDS); ++i) {
        if (chosen[i]->parsed()) {
            return COMMANDS[i].run();
        }
    }
    return LAB_USAGE;
}
