#include "platform/console.hpp"

#include <cstdio>
#include <cstdlib>

namespace flyswarm {

void console_line(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void console_exit(int status) {
    std::fflush(stdout);
    std::exit(status);
}

} // namespace flyswarm
