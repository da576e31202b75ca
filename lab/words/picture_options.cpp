// SPDX-License-Identifier: MIT
#include "lab/words/picture_options.hpp"

#include "lab/run/numbers.hpp"

namespace flyswarm {

// Tests a delay for whole hundredths of a second: 30 gives an empty string, 25 the message.
std::string delay_fault(int ms) {
    if (ms % 10 == 0) {
        return {};
    }
    return "must be a multiple of 10 ms (a GIF counts hundredths of a second), not " +
           shown(std::to_string(ms));
}

} // namespace flyswarm
