// SPDX-License-Identifier: MIT
// The platform's start-up, run once by the program entry before anything else.
#pragma once

namespace flyswarm {

// Installs our signal handlers and the watchdog, makes the window the graphics back end and
// starts the clock on the opening of the display.
void platform_start();

} // namespace flyswarm
