// SPDX-License-Identifier: MIT
// How every command names an output in its messages, and its one line for an output that could
// not be written.
#pragma once

#include <string>

namespace flyswarm {

// "standard output" for "-", else the path.
std::string output_name(const std::string& target);

// "cannot write NAME: CAUSE".
std::string cannot_write_line(const std::string& target, const std::string& cause);

} // namespace flyswarm
