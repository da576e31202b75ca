// SPDX-License-Identifier: MIT
// The lab's subcommands, one file each. declare_* adds the subcommand and its options to the
// lab's command line; cmd_* runs it once the whole line has parsed and gives the exit status.
#pragma once

namespace CLI {
class App;
}

namespace flyswarm {

// Exit statuses of the lab.
inline constexpr int LAB_OK = 0;
inline constexpr int LAB_NO_DISPLAY = 1; // watch: no display to open a window on
inline constexpr int LAB_USAGE = 2;      // a bad command line, or an output that cannot be written
inline constexpr int LAB_FAILED = 3;     // sweep: a worker process failed
inline constexpr int LAB_INTERRUPTED = 130; // SIGINT, SIGTERM or SIGHUP: 128 + 2

struct lab_command {
    const char* name;
    CLI::App* (*declare)(CLI::App& lab);
    int (*run)();
};

CLI::App* declare_watch(CLI::App& lab);
int cmd_watch();

CLI::App* declare_record(CLI::App& lab);
int cmd_record();

CLI::App* declare_stats(CLI::App& lab);
int cmd_stats();

CLI::App* declare_sweep(CLI::App& lab);
int cmd_sweep();

CLI::App* declare_trace(CLI::App& lab);
int cmd_trace();

CLI::App* declare_join(CLI::App& lab);
int cmd_join();

} // namespace flyswarm
