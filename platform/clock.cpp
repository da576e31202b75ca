// SPDX-License-Identifier: MIT
#include "platform/clock.hpp"

#include <time.h>

namespace flyswarm {

namespace {
std::uint64_t read_ns(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1'000'000'000ULL +
           static_cast<std::uint64_t>(now.tv_nsec);
}
} // namespace

std::uint64_t time_of_day_ns() {
    return read_ns(CLOCK_REALTIME);
}

std::uint64_t monotonic_ns() {
    return read_ns(CLOCK_MONOTONIC);
}

void sleep_until_ns(std::uint64_t when) {
    timespec until{};
    until.tv_sec = static_cast<time_t>(when / 1'000'000'000ULL);
    until.tv_nsec = static_cast<long>(when % 1'000'000'000ULL);
    // A signal cuts the sleep short; the caller's loop then sees why.
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr);
}

} // namespace flyswarm
