// SPDX-License-Identifier: MIT
#include "platform/watchdog.hpp"

#include "platform/console.hpp"
#include "platform/keyboard.hpp"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <ctime>
#include <pthread.h>
#include <semaphore.h>
#include <thread>
#include <unistd.h>

namespace flyswarm {

namespace {

// Every time is in 64 bits: where long has 32, five seconds of nanoseconds would wrap.
using nanoseconds = std::int64_t;
static_assert(sizeof(nanoseconds) == 8, "times need 64 bits");
constexpr nanoseconds NS_PER_S = 1'000'000'000;

// The loop notices a request within a frame and closes the window in a few milliseconds; the
// grace leaves it that time and still ends the process well within 100 ms.
constexpr nanoseconds GRACE_NS = 40'000'000;
// Another sudden way out that claimed the end has its last line to write, nothing more.
constexpr nanoseconds LAST_LINE_NS = 10'000'000;
// SDL's start-up takes well under a second, even under the sanitizers on a busy machine; a
// display or session bus that does not answer must not keep the user waiting for ever.
constexpr nanoseconds STARTUP_LIMIT_NS = 5 * NS_PER_S;
static_assert(STARTUP_LIMIT_NS / NS_PER_S == 5 && STARTUP_LIMIT_NS > INT32_MAX,
              "the start-up limit needs 64 bits of nanoseconds");

// The claim of the end: 0, or the status + 1 of whoever ends the process, with SUDDEN set when
// that is end_process (which ends it at once) rather than a normal way out (which may still run
// exit handlers, and the sanitizers' leak check, for as long as they take).
constexpr int SUDDEN = 0x1000;

struct watchdog_state {
    sem_t wake;
    std::atomic<bool> started;
    std::atomic<bool> startup_pending;
    std::atomic<int> end_claimed; // see SUDDEN
    // Set before the thread starts, read only by it.
    watchdog_exit startup_exit{1, "BGI Error: Graphics not initialized (use InitGraph)", false};
    bool signal_exit_set;
    watchdog_exit signal_exit;
};

watchdog_state WATCHDOG;
// Whether this thread holds the claim: a way out that runs into another on the same thread (a
// lost display while the exit handlers run) must not wait for itself.
thread_local bool CLAIMED_HERE = false;

timespec after_ns(nanoseconds ns) {
    timespec at{};
    clock_gettime(CLOCK_MONOTONIC, &at);
    const nanoseconds total = static_cast<nanoseconds>(at.tv_nsec) + ns % NS_PER_S;
    at.tv_sec += static_cast<time_t>(ns / NS_PER_S + total / NS_PER_S);
    at.tv_nsec = static_cast<long>(total % NS_PER_S);
    return at;
}

void sleep_ns(nanoseconds ns) {
    timespec left{static_cast<time_t>(ns / NS_PER_S), static_cast<long>(ns % NS_PER_S)};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

void watch() {
    for (;;) {
        int woken = 0;
        if (WATCHDOG.startup_pending.load()) {
            const timespec deadline = after_ns(STARTUP_LIMIT_NS);
            while ((woken = sem_clockwait(&WATCHDOG.wake, CLOCK_MONOTONIC, &deadline)) != 0 &&
                   errno == EINTR) {
            }
            if (woken != 0 && WATCHDOG.startup_pending.load()) {
                const watchdog_exit& out = WATCHDOG.startup_exit;
                end_process(out.status, out.line, out.on_stderr);
            }
        } else {
            while (sem_wait(&WATCHDOG.wake) != 0 && errno == EINTR) {
            }
        }
        if (end_signalled()) {
            sleep_ns(GRACE_NS);
            if (WATCHDOG.signal_exit_set) {
                const watchdog_exit& out = WATCHDOG.signal_exit;
                end_process(out.status, out.line, out.on_stderr);
            }
            const bool echo = break_requested();
            end_process(echo ? 255 : 0, echo ? "^C" : nullptr, false);
        }
    }
}

} // namespace

void start_watchdog() {
    if (WATCHDOG.started.exchange(true)) {
        return;
    }
    sem_init(&WATCHDOG.wake, 0, 0);
    // The thread takes no signal, so that every handler runs on the thread it interrupts.
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    std::thread(watch).detach();
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

void set_watchdog_exits(watchdog_exit startup, watchdog_exit signalled) {
    WATCHDOG.startup_exit = startup;
    WATCHDOG.signal_exit = signalled;
    WATCHDOG.signal_exit_set = true;
}

void watchdog_wake() {
    if (WATCHDOG.started.load()) {
        sem_post(&WATCHDOG.wake);
    }
}

void startup_begins() {
    WATCHDOG.startup_pending.store(true);
    watchdog_wake();
}

void startup_ends() {
    if (WATCHDOG.startup_pending.exchange(false)) {
        watchdog_wake();
    }
}

namespace {

bool claim(int status, int how) {
    if (!WATCHDOG.started.load()) {
        return true;
    }
    int none = 0;
    const bool won = WATCHDOG.end_claimed.compare_exchange_strong(none, (status + 1) | how);
    CLAIMED_HERE = CLAIMED_HERE || won;
    return won;
}

} // namespace

bool claim_end(int status) {
    return claim(status, 0);
}

void end_process(int status, const char* line, bool on_stderr) {
    if (CLAIMED_HERE) {
        _exit((WATCHDOG.end_claimed.load() & ~SUDDEN) - 1);
    }
    if (claim(status, SUDDEN)) {
        if (line != nullptr) {
            on_stderr ? console_error_line(line) : console_line(line);
        }
        _exit(status);
    }
    // A normal way out is ending the process: its exit handlers run to their end.
    if ((WATCHDOG.end_claimed.load() & SUDDEN) == 0) {
        wait_for_end();
    }
    // Another sudden one is writing its last line; leave it the time to finish.
    sleep_ns(LAST_LINE_NS);
    _exit((WATCHDOG.end_claimed.load() & ~SUDDEN) - 1);
}

void wait_for_end() {
    for (;;) {
        pause();
    }
}

} // namespace flyswarm
