// SPDX-License-Identifier: MIT
// How the lab ends when it is told to: SIGINT, SIGTERM or SIGHUP. By default the handler itself
// removes the temporary files of unfinished outputs and ends the process with status 130, so a
// run stuck in a long record still stops at once. A subcommand that wants to finish its own way
// (the viewer, a sweep that keeps its finished rows) asks to be told instead and polls.
#pragma once

namespace flyswarm {

// Called first by the lab's entry: a write to a closed pipe or past the file-size limit fails
// and is reported, from the help text on.
void ignore_write_signals();

// Called once by the lab's entry, after the command line has parsed.
void install_lab_signals();

// From now on a signal only sets the flag that lab_interrupted() reads.
void poll_for_interrupt();

// True once one of the three signals arrived.
bool lab_interrupted();

// The temporary file that the handler removes if the lab is ended before it was renamed into
// place; at most a few at once. The path is copied. forget_temporary undoes it.
void remember_temporary(const char* path);
void forget_temporary(const char* path);

// Forgets them all without removing them: a forked worker owns none of its parent's files.
void forget_all_temporaries();

// Removes the remembered temporary files (also run by the handler).
void remove_temporaries();

} // namespace flyswarm
