// SPDX-License-Identifier: MIT
// Standard descriptors that the parent left closed are opened on /dev/null, so that nothing
// opened later (the display's socket) takes their numbers; open ones are left as they are.
#include "platform/standard_streams.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace flyswarm {
namespace {

bool is_dev_null(int fd) {
    struct stat null {}, got {};
    return stat("/dev/null", &null) == 0 && fstat(fd, &got) == 0 && S_ISCHR(got.st_mode) &&
           got.st_rdev == null.st_rdev;
}

// Each set of closed descriptors, as bits 0 to 2, in a child process.
class StandardStreams : public ::testing::TestWithParam<int> {};

TEST_P(StandardStreams, ClosedOnesAreOpenedOnDevNullAndTheNextOpenGetsAHigherNumber) {
    const int closed = GetParam();
    EXPECT_EXIT(
        {
            const int pipe_fd = dup(STDERR_FILENO); // the death test's own channel stays
            for (int fd = 0; fd <= 2; ++fd) {
                if ((closed & (1 << fd)) != 0) {
                    close(fd);
                }
            }
            int fault = open_closed_standard_streams() ? 0 : 1;
            for (int fd = 0; fd <= 2; ++fd) {
                const bool was_closed = (closed & (1 << fd)) != 0;
                if (fcntl(fd, F_GETFD) == -1 || (was_closed && !is_dev_null(fd))) {
                    fault |= 2 << fd;
                }
            }
            const int next = open("/dev/null", O_RDONLY);
            if (next <= STDERR_FILENO) {
                fault |= 16;
            }
            // The descriptor that stayed open is the same file as before.
            if ((closed & 4) == 0 && is_dev_null(STDERR_FILENO)) {
                fault |= 32;
            }
            close(pipe_fd);
            std::_Exit(fault);
        },
        ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(ClosedSets, StandardStreams, ::testing::Values(1, 2, 4, 3, 6, 7, 0),
                         [](const auto& param_info) { return "closed" + std::to_string(param_info.param); });

} // namespace
} // namespace flyswarm
