// SPDX-License-Identifier: MIT
// The keyboard adapter and the end of a run: keystrokes and break requests as the key source
// reports them, the exit status they give, and the signals, which must end the process on time
// even when nothing reads the keyboard any more.
#include "platform/keyboard.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <ostream>
#include <string>
#include <unistd.h>
#include <vector>

namespace flyswarm {
namespace {

class Keyboard : public ::testing::Test {
  protected:
    void SetUp() override { keyboard_reset(); }
    void TearDown() override { keyboard_reset(); }
};

// What the key source reports within one poll, and what the run's end makes of it.
struct poll_case {
    const char* name;
    std::vector<bool> keys; // each keystroke, true for Ctrl+Pause
    bool ends_run;
    int status;
};

const poll_case POLL_CASES[] = {
    {"nothing", {}, false, 0},
    {"one key", {false}, true, 0},
    {"break alone", {true}, true, 255},
    {"break, then an ordinary key", {true, false}, true, 255},
    {"ordinary key, then a break", {false, true}, true, 255},
    {"break between keys", {false, true, false, false}, true, 255},
};

std::vector<bool> keys_of_poll;

void report_keys() {
    for (const bool break_request : keys_of_poll) {
        key_arrived(break_request);
    }
    keys_of_poll.clear();
}

TEST_F(Keyboard, KeysOfOnePollEndTheRunAndABreakIsNeverLost) {
    for (const poll_case& c : POLL_CASES) {
        SCOPED_TRACE(c.name);
        keyboard_reset();
        keys_of_poll = c.keys;
        set_key_source(report_keys);
        EXPECT_EQ(KEYPRESSED(), c.ends_run);
        EXPECT_EQ(break_requested(), c.status == 255);
        // A second test of the keyboard takes nothing out.
        EXPECT_EQ(KEYPRESSED(), c.ends_run);
        EXPECT_EQ(exit_status(0), c.status);
    }
}

TEST_F(Keyboard, ClosingTheWindowEndsTheRunWithStatusZero) {
    EXPECT_FALSE(KEYPRESSED());
    end_requested();
    EXPECT_TRUE(KEYPRESSED());
    EXPECT_FALSE(break_requested());
    EXPECT_EQ(exit_status(0), 0);
}

// The signals, each in a child process: the handlers are the process's own. The child holds
// the loop up (it never tests the keyboard again), as a display that does not answer would.
struct signal_case {
    int number;
    int status;
};

void PrintTo(const signal_case& c, std::ostream* out) {
    *out << "signal " << c.number << ", status " << c.status;
}

class Signals : public ::testing::TestWithParam<signal_case> {};

TEST_P(Signals, EndTheProcessOnTimeWhenTheLoopIsHeldUp) {
    const signal_case c = GetParam();
    EXPECT_EXIT(
        {
            install_signal_handlers();
            raise(c.number);
            sleep(60); // the watchdog ends the process long before
            std::_Exit(100);
        },
        ::testing::ExitedWithCode(c.status), "");
}

INSTANTIATE_TEST_SUITE_P(Each, Signals,
                         ::testing::Values(signal_case{SIGINT, 255}, signal_case{SIGTERM, 0},
                                           signal_case{SIGHUP, 0}),
                         [](const auto& param_info) {
                             return std::string(param_info.param.number == SIGINT    ? "SIGINT"
                                                : param_info.param.number == SIGTERM ? "SIGTERM"
                                                                                     : "SIGHUP");
                         });

TEST(SignalsSeen, ByTheLoopGiveTheStatusOfTheirKind) {
    EXPECT_EXIT(
        {
            install_signal_handlers();
            raise(SIGTERM);
            std::_Exit(KEYPRESSED() && !break_requested() ? exit_status(0) + 10 : 100);
        },
        ::testing::ExitedWithCode(10), "");
    EXPECT_EXIT(
        {
            install_signal_handlers();
            raise(SIGINT);
            std::_Exit(KEYPRESSED() && exit_status(0) == 255 ? 11 : 100);
        },
        ::testing::ExitedWithCode(11), "");
}

TEST(SignalsSeen, AnInheritedIgnoreIsKept) {
    EXPECT_EXIT(
        {
            signal(SIGINT, SIG_IGN);
            signal(SIGHUP, SIG_IGN);
            install_signal_handlers();
            raise(SIGINT);
            raise(SIGHUP);
            usleep(300'000);
            std::_Exit(KEYPRESSED() ? 100 : 12);
        },
        ::testing::ExitedWithCode(12), "");
}

TEST(SignalsSeen, AWriteToAPipeWithNoReaderDoesNotKill) {
    EXPECT_EXIT(
        {
            install_signal_handlers();
            int ends[2];
            if (pipe(ends) != 0) {
                std::_Exit(100);
            }
            close(ends[0]);
            dup2(ends[1], STDOUT_FILENO);
            key_arrived(true);
            std::_Exit(exit_status(0) == 255 ? 13 : 100); // writes "^C" into the dead pipe
        },
        ::testing::ExitedWithCode(13), "");
}

} // namespace
} // namespace flyswarm
