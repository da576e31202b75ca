// SPDX-License-Identifier: MIT
// Standard descriptors that the parent left closed are opened on /dev/null, so that nothing
// opened later (the display's socket) takes their numbers; open ones are left as they are.
#include "platform/standard_streams.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace flyswarm {
namespace {

bool is_dev_null(int fd) {
    struct stat null {}, got {};
    return stat("/dev/null", &null) == 0 && fstat(fd, &got) == 0 && S_ISCHR(got.st_mode) &&
           got.st_rdev == null.st_rdev;
}

bool is_pipe(int fd) {
    struct stat got {};
    return fstat(fd, &got) == 0 && S_ISFIFO(got.st_mode);
}

// What is wrong after the call, as bits: 1 the call failed, 2 << fd that descriptor is wrong
// (not on /dev/null when it was closed, no longer the pipe it was when it was open), 16 the
// next open took a standard number, 32 a reopened one cannot be read (0) or written (1, 2).
// The descriptors left open are a pipe's first.
int faults_after_closing(int closed) {
    int ends[2];
    if (pipe(ends) != 0) {
        return 64;
    }
    for (int fd = 0; fd <= 2; ++fd) {
        if ((closed & (1 << fd)) != 0) {
            close(fd);
        } else if (dup2(ends[1], fd) != fd) {
            return 64;
        }
    }
    for (const int end : ends) {
        if (end > STDERR_FILENO) {
            close(end);
        }
    }
    int fault = open_closed_standard_streams() ? 0 : 1;
    for (int fd = 0; fd <= 2; ++fd) {
        const bool was_closed = (closed & (1 << fd)) != 0;
        if (was_closed ? !is_dev_null(fd) : !is_pipe(fd)) {
            fault |= 2 << fd;
        }
    }
    if (open("/dev/null", O_RDONLY) <= STDERR_FILENO) {
        fault |= 16;
    }
    // Each reopened one works as its stream: input reads the end of the file, output takes what
    // is written (and /dev/null discards it).
    char byte = 0;
    if ((closed & 1) != 0 && read(STDIN_FILENO, &byte, 1) != 0) {
        fault |= 32;
    }
    for (const int fd : {STDOUT_FILENO, STDERR_FILENO}) {
        if ((closed & (1 << fd)) != 0 && write(fd, "x", 1) != 1) {
            fault |= 32;
        }
    }
    return fault;
}

// Each set of closed descriptors, as bits 0 to 2, in a child process of its own (so that no
// descriptor of the test framework's is closed).
class StandardStreams : public ::testing::TestWithParam<int> {};

TEST_P(StandardStreams, ClosedOnesAreOpenedOnDevNullAndTheNextOpenGetsAHigherNumber) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        _exit(faults_after_closing(GetParam()));
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << "fault bits (see faults_after_closing)";
}

INSTANTIATE_TEST_SUITE_P(ClosedSets, StandardStreams, ::testing::Values(1, 2, 4, 3, 6, 7, 0),
                         [](const auto& param_info) { return "closed" + std::to_string(param_info.param); });

} // namespace
} // namespace flyswarm
