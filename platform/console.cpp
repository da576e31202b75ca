// SPDX-License-Identifier: MIT
#include "platform/console.hpp"

#include "platform/watchdog.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace flyswarm {

namespace {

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
    write_line(STDERR_FILENO, text);
}

void console_exit(int status) {
    if (!claim_end(status)) {
        wait_for_end();
    }
    std::fflush(stdout);
    std::exit(status);
}

} // namespace flyswarm
