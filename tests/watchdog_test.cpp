// SPDX-License-Identifier: MIT
// The end of the process when more than one way out races for it: the first claim's status
// wins, and a normal exit that has claimed the end runs to its end (exit handlers, and the
// sanitizers' leak check, included) while the watchdog waits. Each case in a child process.
#include "platform/keyboard.hpp"
#include "platform/watchdog.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace flyswarm {
namespace {

class EndClaim : public ::testing::TestWithParam<int> {};

// A sudden end on the thread that claimed the end (a lost display while exiting) ends the
// process at once with the claimed status, not its own, and writes nothing.
TEST_P(EndClaim, ASuddenEndAfterAClaimKeepsTheClaimedStatus) {
    const int status = GetParam();
    EXPECT_EXIT(
        {
            start_watchdog();
            if (!claim_end(status) || claim_end(7)) {
                std::_Exit(100);
            }
            end_process(3, "flyswarm: the connection to the display was lost", true);
        },
        ::testing::ExitedWithCode(status), "^$");
}

// The watchdog's own end after a signal, while the main thread has claimed the end and is
// still exiting: the main thread's exit wins, however long it takes.
TEST_P(EndClaim, TheWatchdogWaitsForAClaimedExit) {
    const int status = GetParam();
    EXPECT_EXIT(
        {
            install_signal_handlers();
            if (!claim_end(status)) {
                std::_Exit(100);
            }
            raise(SIGTERM); // the watchdog ends the process 40 ms later, unless it waits
            usleep(400'000);
            std::exit((status + 42) & 255);
        },
        ::testing::ExitedWithCode((status + 42) & 255), "");
}

INSTANTIATE_TEST_SUITE_P(Statuses, EndClaim, ::testing::Values(0, 1, 255),
                         [](const auto& param_info) {
                             return "status" + std::to_string(param_info.param);
                         });

} // namespace
} // namespace flyswarm
