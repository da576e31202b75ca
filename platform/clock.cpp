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

} // namespace flyswarm
