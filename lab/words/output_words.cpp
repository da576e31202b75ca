// SPDX-License-Identifier: MIT
#include "lab/words/output_words.hpp"

namespace flyswarm {

// Puts an output target into the words of an error line, with "-" read as standard output.
std::string output_name(const std::string& target) {
    return target == "-" ? std::string("standard output") : target;
}

std::string cannot_write_line(const std::string& target, const std::string& cause) {
    return "cannot write " + output_name(target) + ": " + cause;
}

} // namespace flyswarm
