// SPDX-License-Identifier: MIT
#include "platform/console.hpp"

#include "platform/watchdog.hpp"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace flyswarm {

namespace {

// Standard error as it was before console_hide_stderr: the watchdog may write its line while
// the video start-up has standard error hidden.
std::atomic<int> real_stderr{STDERR_FILENO};

void write_line(int fd, std::string_view text) {
    char line[256];
    const std::size_t size = text.size() < sizeof line - 1 ? text.size() : sizeof line - 1;
    std::memcpy(line, text.data(), size);
    line[size] = '\n';
    // Nothing else goes through stdio, so nothing waits in its buffer. The result is ignored on
    // purpose: with nobody reading, the status must stay the one the program owes.
    ssize_t written = -1;
    do {
        written = write(fd, line, size + 1);
    } while (written < 0 && errno == EINTR);
}

} // namespace

void console_line(std::string_view text) {
    write_line(STDOUT_FILENO, text);
}

void console_error_line(std::string_view text) {
    write_line(real_stderr.load(), text);
}

void console_hide_stderr() {
    std::fflush(stderr);
    const int saved = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved >= 0 && null >= 0) {
        real_stderr.store(saved);
        dup2(null, STDERR_FILENO);
    } else if (saved >= 0) {
        close(saved);
    }
    if (null >= 0) {
        close(null);
    }
}

void console_show_stderr() {
    const int saved = real_stderr.exchange(STDERR_FILENO);
    if (saved != STDERR_FILENO) {
        dup2(saved, STDERR_FILENO);
        close(saved);
    }
}

void console_exit(int status) {
    if (!claim_end(status)) {
        wait_for_end();
    }
    std::fflush(stdout);
    std::exit(status);
}

} // namespace flyswarm
