// The console adapter: one line of text on standard output, and the process exit.
#pragma once

#include <string_view>

namespace flyswarm {

// Writes the text and a line end to standard output and flushes it. Called for the graphics
// error line and for the break echo, and for nothing else.
void console_line(std::string_view text);

// Ends the process with the status, standard output flushed.
[[noreturn]] void console_exit(int status);

} // namespace flyswarm
