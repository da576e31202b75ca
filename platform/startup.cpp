#include "platform/startup.hpp"

#include "platform/keyboard.hpp"
#include "platform/window.hpp"

namespace flyswarm {

void platform_start() {
    install_signal_handlers();
    use_graphics_backend(WINDOW);
}

} // namespace flyswarm
