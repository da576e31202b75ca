// SPDX-License-Identifier: MIT
// flyswarm-lab: the program's runs at a human pace, replayed from their seed, recorded,
// measured. A thin table of subcommands over the program's own model, drawing and frame loop.
#include "lab/commands.hpp"
#include "lab/signals.hpp"
#include "lab/words/options.hpp"
#include "lab/words/output_words.hpp"
#include "lab/words/usage.hpp"
#include "platform/standard_streams.hpp"

#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#ifndef FLYSWARM_VERSION
#error "FLYSWARM_VERSION comes from the build"
#endif

namespace {

using namespace flyswarm;

// Chooses a subcommand from a table, parses its options and runs it. main lets each entry add its
// options, then looks for the command's name itself before CLI11 parses the line, so that an
// unknown word gets a message of its own. Parse errors turn into one usage message, with a likely
// name suggested where there is one, while help and version are left to CLI11. COMMANDS and chosen
// in main share their index, which ties a parsed subcommand to its run function.
constexpr lab_command COMMANDS[] = {
    {"watch", declare_watch, cmd_watch}, {"record", declare_record, cmd_record},
    {"stats", declare_stats, cmd_stats}, {"sweep", declare_sweep, cmd_sweep},
    {"trace", declare_trace, cmd_trace}, {"join", declare_join, cmd_join},
};

std::vector<std::string> command_names() {
    std::vector<std::string> names;
    for (const lab_command& command : COMMANDS) {
        names.emplace_back(command.name);
    }
    return names;
}

// The command the line names: the lab's own options are only --help and --version, so it is
// the first word that is not an option.
std::string named_command(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] != '-') {
            return argv[i];
        }
    }
    return {};
}

[[noreturn]] void unknown_command(const std::string& word) {
    const std::string near = nearest_name(word, command_names());
    // Only the message gets the shortened word; the nearest name was sought with the whole of it.
    std::string message = "there is no command '" + one_line(word.substr(0, 80)) + "'";
    if (!near.empty()) {
        usage_fail("", message + "; did you mean '" + near + "'?");
    }
    usage_fail("", message + "; the commands are watch, record, stats, sweep, trace and join");
}

// An argument the command does not take: an option of another command says where it belongs.
[[noreturn]] void unexpected(CLI::App& lab, CLI::App& command, const std::string& word) {
    // Cuts off a value: --seed=5 becomes --seed. Without '=' find gives npos and substr keeps the
    // whole word.
    const std::string name = word.substr(0, word.find('='));
    const std::string here = command.get_name();
    if (!name.starts_with("-")) {
        usage_fail(here, here + " takes no argument " + shown(word));
    }
    std::string owners;
    for (const lab_command& other : COMMANDS) {
        // get_option_no_throw gives null for an option the command lacks, where get_option would
        // throw. Two owners are joined as "A and B".
        if (other.name != here &&
            lab.get_subcommand(other.name)->get_option_no_throw(name) != nullptr) {
            owners += owners.empty() ? "" : " and ";
            owners += other.name;
        }
    }
    if (!owners.empty()) {
        usage_fail(here, here + " has no option " + shown(name) + "; it belongs to " + owners);
    }
    // No other command has the option, so it is probably misspelt: the nearest of this command's
    // long names is offered.
    std::vector<std::string> options;
    for (const CLI::Option* option : command.get_options()) {
        for (const std::string& long_name : option->get_lnames()) {
            options.push_back("--" + long_name);
        }
    }
    const std::string near = nearest_name(name, options);
    usage_fail(here, here + " has no option " + shown(name) +
                         (near.empty() ? std::string{} : "; did you mean " + near + "?"));
}

// The help and the version follow the rule of the data outputs: a standard output that cannot
// take them (a reader gone, a full disk) is a failed write with its line and status 2.
int written_whole(int status) {
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        const int error = errno;
        std::fprintf(stderr, "flyswarm-lab: %s\n",
                     cannot_write_line("-", std::strerror(error != 0 ? error : EIO)).c_str());
        return LAB_USAGE;
    }
    return status;
}

} // namespace

int main(int argc, char** argv) {
    flyswarm::open_closed_standard_streams();
    flyswarm::ignore_write_signals();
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
    const std::string named = named_command(argc, argv);
    CLI::App* command = nullptr;
    for (std::size_t i = 0; i < std::size(COMMANDS); ++i) {
        if (named == COMMANDS[i].name) {
            command = chosen[i];
        }
    }
    if (!named.empty() && command == nullptr) {
        unknown_command(named);
    }
    try {
        lab.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return written_whole(lab.exit(e));
    } catch (const CLI::CallForAllHelp& e) {
        return written_whole(lab.exit(e));
    } catch (const CLI::CallForVersion& e) {
        return written_whole(lab.exit(e));
    } catch (const CLI::ExtrasError&) {
        if (command == nullptr) {
            usage_fail("", "say a command: watch, record, stats, sweep, trace or join");
        }
        const std::vector<std::string> extra = command->remaining();
        unexpected(lab, *command, extra.empty() ? std::string() : extra.front());
    } catch (const CLI::ParseError& e) {
        if (command == nullptr) {
            usage_fail("", "say a command: watch, record, stats, sweep, trace or join");
        }
        usage_fail(named, named + ": " + e.what());
    }
    install_lab_signals();
    for (std::size_t i = 0; i < std::size(COMMANDS); ++i) {
        if (chosen[i]->parsed()) {
            return COMMANDS[i].run();
        }
    }
    return LAB_USAGE;
}
