// SPDX-License-Identifier: MIT
// The module's way out of a failed range check: the program ends, but an interpreter must not,
// so the check throws and the binding turns it into a Python exception. Linked into the
// module's own copy of the model in place of model/checks.cpp.
#include "model/checks.hpp"
#include "python/range_failure.hpp"

#include <string>

namespace flyswarm {

void range_fail(const char* what, long long value, long long low, long long high) {
    throw range_failure("range check failed: " + std::string(what) + " = " + std::to_string(value) +
                        ", outside " + std::to_string(low) + " ... " + std::to_string(high));
}

} // namespace flyswarm
