// SPDX-License-Identifier: MIT
#include "lab/signals.hpp"

#include "lab/commands.hpp"
#include "lab/out/progress.hpp"

#include <climits>
#include <csignal>
#include <cstring>
#include <initializer_list>
#include <unistd.h>

namespace flyswarm {

namespace {

constexpr int MAX_TEMPORARIES = 4;

struct lab_signals {
    char temporaries[MAX_TEMPORARIES][PATH_MAX];
    volatile std::sig_atomic_t in_use[MAX_TEMPORARIES];
    volatile std::sig_atomic_t polling;
    volatile std::sig_atomic_t interrupted;
};

lab_signals SIGNALS;

// Only async-signal-safe calls here: unlink, write and _exit.
extern "C" void on_lab_signal(int) {
    SIGNALS.interrupted = 1;
    if (!SIGNALS.polling) {
        remove_temporaries();
        progress_wipe();
        _exit(LAB_INTERRUPTED);
    }
}

} // namespace

void ignore_write_signals() {
    // A reader that went away (`--csv - | head`) or a file-size limit (ulimit -f) is a failed
    // write (EPIPE, EFBIG) with its own line and status, not a silent death by SIGPIPE or
    // SIGXFSZ.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

void install_lab_signals() {
    ignore_write_signals();
    struct sigaction action {};
    action.sa_handler = on_lab_signal;
    sigemptyset(&action.sa_mask);
    for (const int number : {SIGINT, SIGTERM, SIGHUP}) {
        // A signal that the parent ignores (a background job) stays ignored.
        struct sigaction before {};
        sigaction(number, nullptr, &before);
        if (before.sa_handler != SIG_IGN) {
            sigaction(number, &action, nullptr);
        }
    }
}

void poll_for_interrupt() {
    SIGNALS.polling = 1;
}

bool lab_interrupted() {
    return SIGNALS.interrupted != 0;
}

void remember_temporary(const char* path) {
    for (int i = 0; i < MAX_TEMPORARIES; ++i) {
        if (!SIGNALS.in_use[i]) {
            std::strncpy(SIGNALS.temporaries[i], path, PATH_MAX - 1);
            SIGNALS.temporaries[i][PATH_MAX - 1] = '\0';
            SIGNALS.in_use[i] = 1;
            return;
        }
    }
}

void forget_temporary(const char* path) {
    for (int i = 0; i < MAX_TEMPORARIES; ++i) {
        if (SIGNALS.in_use[i] && std::strcmp(SIGNALS.temporaries[i], path) == 0) {
            SIGNALS.in_use[i] = 0;
        }
    }
}

void forget_all_temporaries() {
    for (int i = 0; i < MAX_TEMPORARIES; ++i) {
        SIGNALS.in_use[i] = 0;
    }
}

void remove_temporaries() {
    for (int i = 0; i < MAX_TEMPORARIES; ++i) {
        if (SIGNALS.in_use[i]) {
            unlink(SIGNALS.temporaries[i]);
        }
    }
}

} // namespace flyswarm
