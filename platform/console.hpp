// SPDX-License-Identifier: MIT
// The console adapter: one line of text on standard output, and the process exit. The line is
// written with one system call, so that it is safe from any thread and a failed write (a pipe
// with no reader) changes nothing.
#pragma once

#include <string_view>

namespace flyswarm {

// Writes the text and a line end to standard output. Called for the graphics error line and for
// the break echo, and for nothing else; also from the watchdog thread.
void console_line(std::string_view text);

// Writes the text and a line end to standard error, also while it is hidden. Called when the
// display is lost mid-run, and by the watchdog for the lab's viewer.
void console_error_line(std::string_view text);

// Called by the window back end around the video start-up, whose libraries write their own
// complaints on standard error: hides it (it then goes to /dev/null), and shows it again.
void console_hide_stderr();
void console_show_stderr();

// Ends the process with the status, unless the watchdog is already ending it (then waits for
// that end).
[[noreturn]] void console_exit(int status);

} // namespace flyswarm
