// SPDX-License-Identifier: MIT
#include "platform/watchdog.hpp"

#include "platform/console.hpp"
#include "platform/keyboard.hpp"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <pthread.h>
#include <semaphore.h>
#include <thread>
#include <unistd.h>

namespace flyswarm {

namespace {

// The loop notices a request within a frame and closes the window in a few milliseconds; the
// grace leaves it that time and still ends the process well within 100 ms.
constexpr long GRACE_NS = 40'000'000;
// Another way out that claimed the end has its last line to write, nothing more.
constexpr long LAST_LINE_NS = 10'000'000;
// SDL's start-up takes well under a second, even under the sanitizers on a busy machine; a
// display or session bus that does not answer must not keep the user waiting for ever.
constexpr long STARTUP_LIMIT_S = 5;

struct watchdog_state {
    sem_t wake;
    std::atomic<bool> started;
    std::atomic<bool> startup_pending;
    std::atomic<int> end_claimed; // 0, or the status + 1 of whoever ends the process
    // Set before the thread starts, read only by it.
    watchdog_exit startup_exit{1, "BGI Error: Graphics not initialized (use InitGraph)", false};
    bool signal_exit_set;
    watchdog_exit signal_exit;
};

watchdog_state WATCHDOG;

timespec after_ns(long ns) {
    timespec at{};
    clock_gettime(CLOCK_MONOTONIC, &at);
    at.tv_nsec += ns % 1'000'000'000;
    at.tv_sec += ns / 1'000'000'000 + at.tv_nsec / 1'000'000'000;
    at.tv_nsec %= 1'000'000'000;
    return at;
}

void sleep_ns(long ns) {
    timespec left{ns / 1'000'000'000, ns % 1'000'000'000};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

void watch() {
    for (;;) {
        int woken = 0;
        if (WATCHDOG.startup_pending.load()) {
            const timespec deadline = after_ns(STARTUP_LIMIT_S * 1'000'000'000);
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

bool claim_end(int status) {
    if (!WATCHDOG.started.load()) {
        return true;
    }
    int none = 0;
    return WATCHDOG.end_claimed.compare_exchange_strong(none, status + 1);
}

void end_process(int status, const char* line, bool on_stderr) {
    if (claim_end(status)) {
        if (line != nullptr) {
            on_stderr ? console_error_line(line) : console_line(line);
        }
        _exit(status);
    }
    // Another way out is writing its last line; leave it the time to finish.
    sleep_ns(LAST_LINE_NS);
    _exit(WATCHDOG.end_claimed.load() - 1);
}

void wait_for_end() {
    for (;;) {
        pause();
    }
}

} // namespace flyswarm
