// SPDX-License-Identifier: MIT
#include "platform/startup.hpp"

#include "platform/keyboard.hpp"
#include "platform/watchdog.hpp"
#include "platform/window.hpp"

namespace flyswarm {

void platform_start() {
    install_signal_handlers();
    use_graphics_backend(WINDOW);
    // From here until the window is open (or has failed), a stuck display or session bus ends
    // the start-up after a few seconds.
    startup_begins();
}

} // namespace flyswarm
