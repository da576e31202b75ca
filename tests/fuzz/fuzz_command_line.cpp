// SPDX-License-Identifier: MIT
// libFuzzer: the lab's whole command line, every subcommand and option as the lab declares
// them, parsed from any arguments (NUL-separated in the input). Parsing never crashes and ends
// either parsed or with one of the parser's own errors; nothing runs.
#include "lab/commands.hpp"

#include <CLI/CLI.hpp>

#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace flyswarm;
    std::vector<std::string> words{"flyswarm-lab"};
    std::string word;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            words.push_back(word);
            word.clear();
        } else {
            word.push_back(static_cast<char>(data[i]));
        }
    }
    words.push_back(word);
    std::vector<char*> argv;
    for (std::string& w : words) {
        argv.push_back(w.data());
    }
    CLI::App lab{"flyswarm-lab", "flyswarm-lab"};
    lab.set_version_flag("--version", "flyswarm-lab");
    lab.require_subcommand(1);
    lab.fallthrough(false);
    declare_watch(lab);
    declare_record(lab);
    declare_stats(lab);
    declare_sweep(lab);
    declare_trace(lab);
    try {
        lab.parse(static_cast<int>(argv.size()), argv.data());
    } catch (const CLI::Error&) {
        // --help, --version or a bad line: each one the lab answers with its line.
    }
    return 0;
}
