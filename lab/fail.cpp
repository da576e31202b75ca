// SPDX-License-Identifier: MIT
#include "lab/fail.hpp"

#include "lab/out/progress.hpp"
#include "lab/signals.hpp"
#include "lab/words/usage.hpp"

#include <cstdio>
#include <cstdlib>

namespace flyswarm {

namespace {

constexpr int MAX_HOOKS = 4;

void (*HOOKS[MAX_HOOKS])() = {};

} // namespace

void on_lab_fail(void (*hook)()) {
    for (auto& slot : HOOKS) {
        if (slot == hook) {
            return;
        }
        if (slot == nullptr) {
            slot = hook;
            return;
        }
    }
    std::abort(); // more hooks than MAX_HOOKS: a fault of the lab itself
}

void lab_fail(int status, const std::string& message) {
    for (const auto hook : HOOKS) {
        if (hook != nullptr) {
            hook();
        }
    }
    remove_temporaries();
    progress_wipe();
    std::fflush(stdout);
    // A path may hold line breaks or escape sequences: the line stays one printable line.
    std::fprintf(stderr, "flyswarm-lab: %s\n", one_line(message).c_str());
    std::exit(status);
}

} // namespace flyswarm
