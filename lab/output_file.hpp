// SPDX-License-Identifier: MIT
// An output file written whole or not at all: it is written under a temporary name beside its
// target and renamed into place only when complete, so a failed or interrupted run leaves no
// half-written file and never harms an older file of the same name.
#pragma once

#include <cstdio>
#include <string>

namespace flyswarm {

struct output_file {
    std::string target;    // the path asked for; "-" for standard output
    std::string temporary; // empty for standard output
    std::FILE* stream;
};

// Opens the temporary file beside `target` (or standard output, for "-" where `allow_stdout`).
// An output that cannot be created gets its one line on standard error and status 2.
output_file open_output(const std::string& target, bool allow_stdout);

// Flushes it and renames it into place. A write that failed on the way (a full disk) gets its
// one line and status 2, and the temporary file is removed.
void commit_output(output_file& file);

// Removes the temporary file: nothing is left of the output.
void abandon_output(output_file& file);

// Ends the lab with the one line "flyswarm-lab: MESSAGE" and the status, removing the temporary
// files of every output not yet committed.
[[noreturn]] void lab_fail(int status, const std::string& message);

} // namespace flyswarm
