// SPDX-License-Identifier: MIT
// Preloaded into flyswarm-lab by the workers' test: fork() succeeds the number of times that
// FLYSWARM_FORKS_BEFORE_FAILURE says (0 if unset), then fails with EAGAIN, as it does when the
// user's process limit is reached.
#include <cerrno>
#include <cstdlib>
#include <dlfcn.h>
#include <unistd.h>

namespace {
int FORKS = 0;
}

extern "C" pid_t fork() {
    const char* allowed = std::getenv("FLYSWARM_FORKS_BEFORE_FAILURE");
    if (FORKS++ >= (allowed != nullptr ? std::atoi(allowed) : 0)) {
        errno = EAGAIN;
        return -1;
    }
    using fork_function = pid_t (*)();
    const auto real = reinterpret_cast<fork_function>(dlsym(RTLD_NEXT, "fork"));
    return real != nullptr ? real() : -1;
}
