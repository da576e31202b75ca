// SPDX-License-Identifier: MIT
// Errors in the lab's command line: one line on standard error that says what is wrong, names
// the nearest command or option for a typing slip, and ends with the help that tells the rest
// ("see: flyswarm-lab record --help"). Status 2.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace flyswarm {

// Letters to add, drop, change or swap to make one word the other.
std::size_t edit_distance(std::string_view a, std::string_view b);

// The name nearest to `word` if it is a likely slip of the keys; empty otherwise.
std::string nearest_name(std::string_view word, const std::vector<std::string>& names);

// The message as one printable line: control characters escaped, cut if very long.
std::string one_line(std::string_view message);

// "flyswarm-lab: MESSAGE; see: flyswarm-lab COMMAND --help" (COMMAND empty: the lab's own
// help), the temporary files of unfinished outputs removed, status 2.
[[noreturn]] void usage_fail(std::string_view command, std::string_view message);

} // namespace flyswarm
