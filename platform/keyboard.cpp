#include "platform/keyboard.hpp"

#include "platform/console.hpp"

#include <csignal>

namespace flyswarm {

namespace {

struct keyboard_state {
    long waiting;     // keystrokes in the buffer
    bool break_key;   // Ctrl+Pause seen
    bool end_request; // the window was closed
    void (*poll)();
};

keyboard_state KEYBOARD;

// Set only by the signal handler, read at the keyboard test.
volatile std::sig_atomic_t interrupt_signal = 0;
volatile std::sig_atomic_t terminate_signal = 0;

extern "C" void on_signal(int number) {
    if (number == SIGINT) {
        interrupt_signal = 1;
    } else {
        terminate_signal = 1;
    }
}

} // namespace

bool KEYPRESSED() {
    if (KEYBOARD.poll != nullptr) {
        KEYBOARD.poll();
    }
    return KEYBOARD.waiting > 0 || KEYBOARD.end_request || interrupt_signal || terminate_signal;
}

void set_key_source(void (*poll)()) {
    KEYBOARD.poll = poll;
}

void key_arrived(bool break_request) {
    ++KEYBOARD.waiting;
    KEYBOARD.break_key = KEYBOARD.break_key || break_request;
}

void end_requested() {
    KEYBOARD.end_request = true;
}

bool end_was_requested() {
    return KEYBOARD.end_request || interrupt_signal || terminate_signal;
}

void install_signal_handlers() {
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

int exit_status(int status) {
    if (KEYBOARD.break_key || interrupt_signal) {
        KEYBOARD.waiting = 0;
        console_line("^C");
        return 255;
    }
    return status;
}

void keyboard_reset() {
    KEYBOARD = keyboard_state{};
    interrupt_signal = 0;
    terminate_signal = 0;
}

} // namespace flyswarm
