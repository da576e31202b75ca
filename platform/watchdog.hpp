// SPDX-License-Identifier: MIT
// The watchdog: a thread that ends the process on time when the frame loop cannot. A signal
// handler only wakes it; when the loop has not ended the run within a short grace, it writes
// the echo itself and ends the process with the run's status. It also bounds the start-up: a
// display that does not open within a few seconds counts as no display.
#pragma once

namespace flyswarm {

// Called by install_signal_handlers, once: starts the thread.
void start_watchdog();

// How the watchdog ends the process: the status, the line (nullptr for none) and where it goes.
struct watchdog_exit {
    int status;
    const char* line;
    bool on_stderr;
};

// Called before start_watchdog by a program whose ways out are not flyswarm's (the lab's
// viewer): a start-up past the limit ends with `startup`, and a signal that the loop did not act
// on in time with `signalled`, a break alike. By default a start-up ends with the no-display
// line and 1, a break with "^C" and 255, the other signals with 0.
void set_watchdog_exits(watchdog_exit startup, watchdog_exit signalled);

// Called by the signal handlers; async-signal-safe. The process ends within about 50 ms.
void watchdog_wake();

// Called by the platform's start-up before the display is opened, and by the window back end
// once it is open or has failed. In between, past the deadline the program writes the error
// line and ends with status 1.
void startup_begins();
void startup_ends();

// Called by every normal way out just before the exit: true for the first caller (and always
// when the watchdog was never started), false when another way out is already ending the
// process; the caller then waits for that.
bool claim_end(int status);
[[noreturn]] void wait_for_end();

// Called where the process must end at once (the watchdog, a lost display): claims the end,
// writes the line (standard output, or standard error when on_stderr), and ends the process.
// When a normal way out (claim_end) claimed the end first, this waits for that one to finish,
// exit handlers included; when another end_process did, that one's status wins, after a grace.
// On the thread that holds the claim it ends the process at once with the claimed status.
[[noreturn]] void end_process(int status, const char* line, bool on_stderr);

} // namespace flyswarm
