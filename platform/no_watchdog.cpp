// SPDX-License-Identifier: MIT
// The watchdog of a page: none. A page has no threads and no signals, so nothing but the frame
// loop ever ends the run, and its end is never contested; the browser's own "page unresponsive"
// stands in for a limit on the start-up.
#include "platform/watchdog.hpp"

#include <cstdio>
#include <cstdlib>

namespace flyswarm {

void start_watchdog() {}

void watchdog_wake() {}

void startup_begins() {}

void startup_ends() {}

bool claim_end(int /*status*/) {
    return true;
}

void wait_for_end() {
    // Unreachable: claim_end never refuses.
    std::abort();
}

void end_process(int status, const char* line, bool on_stderr) {
    if (line != nullptr) {
        std::fputs(line, on_stderr ? stderr : stdout);
        std::fputc('\n', on_stderr ? stderr : stdout);
    }
    std::exit(status);
}

} // namespace flyswarm
