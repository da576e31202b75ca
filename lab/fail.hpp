// SPDX-License-Identifier: MIT
// How the lab ends on a fault it found (an output that cannot be written, a file that is not
// what it should be): one line "flyswarm-lab: MESSAGE" on standard error and a documented
// status, with nothing left behind. What must be stopped first (a pool of worker processes)
// says so with on_lab_fail; the writers of outputs know nothing of it.
#pragma once

#include <string>

namespace flyswarm {

// Runs `hook` in lab_fail before the line is written; a hook given twice runs once. At most a
// few.
void on_lab_fail(void (*hook)());

// Ends the lab with the one line and the status, after the hooks, the temporary files of every
// output not yet committed removed and the progress bar wiped.
[[noreturn]] void lab_fail(int status, const std::string& message);

} // namespace flyswarm
