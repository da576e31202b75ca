// SPDX-License-Identifier: MIT
// What a failed range check throws in the module (see checks_raise.cpp).
#pragma once

#include <stdexcept>

namespace flyswarm {

struct range_failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

} // namespace flyswarm
