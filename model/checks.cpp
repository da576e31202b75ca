// SPDX-License-Identifier: MIT
// The one way out of a failed range check.
#include "model/checks.hpp"

#include <cstdio>
#include <cstdlib>

namespace flyswarm {

void range_fail(const char* what, long long value, long long low, long long high) {
    std::fprintf(stderr, "flyswarm: range check failed: %s = %lld, outside %lld ... %lld\n", what,
                 value, low, high);
    std::fflush(stdout);
    std::_Exit(RANGE_FAILURE_STATUS);
}

} // namespace flyswarm
