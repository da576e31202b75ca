// SPDX-License-Identifier: MIT
#include "platform/keyboard.hpp"

#include "platform/console.hpp"
#include "platform/watchdog.hpp"

#include <atomic>
#include <csignal>

namespace flyswarm {

namespace {

struct keyboard_state {
    long waiting;     // keystrokes in the buffer
    bool end_request; // the window was closed
    void (*poll)();
};

keyboard_state KEYBOARD;

// Written by the signal handlers and read by the watchdog thread as well as the loop.
std::atomic<bool> break_key{false}; // Ctrl+Pause seen
std::atomic<bool> interrupt_signal{false};
std::atomic<bool> terminate_signal{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the handlers need lock-free flags");

extern "C" void on_signal(int number) {
    if (number == SIGINT) {
        interrupt_signal.store(true);
    } else {
        terminate_signal.store(true);
    }
    // The loop may be held up in the display; the watchdog ends the run if it does not.
    watchdog_wake();
}

void handle(int number) {
    struct sigaction previous {};
    sigaction(number, nullptr, &previous);
    if (previous.sa_handler == SIG_IGN) {
        return; // a background job of a shell, or nohup: the parent wants it ignored
    }
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(number, &action, nullptr);
}

} // namespace

bool KEYPRESSED() {
    if (KEYBOARD.poll != nullptr) {
        KEYBOARD.poll();
    }
    return KEYBOARD.waiting > 0 || KEYBOARD.end_request || end_signalled();
}

void set_key_source(void (*poll)()) {
    KEYBOARD.poll = poll;
}

void key_arrived(bool break_request) {
    ++KEYBOARD.waiting;
    if (break_request) {
        break_key.store(true);
    }
}

void end_requested() {
    KEYBOARD.end_request = true;
}

bool end_was_requested() {
    return KEYBOARD.end_request || interrupt_signal || terminate_signal;
}

void install_signal_handlers() {
    start_watchdog();
    handle(SIGINT);
    handle(SIGTERM);
    handle(SIGHUP);
    signal(SIGPIPE, SIG_IGN);
}

bool end_signalled() {
    return interrupt_signal.load() || terminate_signal.load();
}

bool break_requested() {
    return break_key.load() || interrupt_signal.load();
}

int exit_status(int status) {
    const bool broken = break_requested();
    if (!claim_end(broken ? 255 : status)) {
        wait_for_end();
    }
    if (broken) {
        KEYBOARD.waiting = 0;
        console_line("^C");
        return 255;
    }
    return status;
}

void keyboard_reset() {
    KEYBOARD = keyboard_state{};
    break_key.store(false);
    interrupt_signal.store(false);
    terminate_signal.store(false);
}

} // namespace flyswarm
