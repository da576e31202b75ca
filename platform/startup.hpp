// The platform's start-up, run once by the program entry before anything else.
#pragma once

namespace flyswarm {

// Installs our signal handlers and makes the window the graphics back end.
void platform_start();

} // namespace flyswarm
