// SPDX-License-Identifier: MIT
// An output file written whole or not at all: it is written under a temporary name beside its
// target and renamed into place only when complete, so a failed or interrupted run leaves no
// half-written file and never harms an older file of the same name. What is not a regular file
// (standard output, a device, a pipe) is written in place instead: renaming over it would
// replace it.
#pragma once

#include "lab/words/output_words.hpp"

#include <cstdio>
#include <string>
#include <vector>

namespace flyswarm {

struct output_file {
    std::string target;    // the path asked for; "-" for standard output
    std::string temporary; // empty when written in place
    std::string resolved;  // what the temporary file is renamed to: the target, links followed
    std::FILE* stream;
    bool owned; // the stream is ours to close (not standard output)
};

// Opens the output. "-" (where `allow_stdout`), /dev/stdout and /dev/fd/N are standard output
// or that descriptor; an existing device, pipe or other file that is not a regular one is opened
// and written in place; anything else gets a temporary file beside it, links followed, so that
// a link stays a link. An output that cannot be created gets its one line and status 2.
output_file open_output(const std::string& target, bool allow_stdout);

// Flushes it and renames it into place. A write that failed on the way (a full disk, a file
// size limit) gets its one line and status 2, and the temporary file is removed.
void commit_output(output_file& file);

// Removes the temporary file: nothing is left of the output.
void abandon_output(output_file& file);

// The temporary files of `target` that an earlier lab left behind when it was killed: named as
// open_output names them, beside the target, and no longer held by a running lab.
std::vector<std::string> stale_temporaries(const std::string& target);

// Ends the lab with the one line "flyswarm-lab: MESSAGE" and the status, after stopping its
// worker processes and removing the temporary files of every output not yet committed.
[[noreturn]] void lab_fail(int status, const std::string& message);

// lab_fail with status 2 and the line "cannot write NAME: CAUSE" (cannot_write_line).
[[noreturn]] void cannot_write(const std::string& target, const std::string& cause);

} // namespace flyswarm
