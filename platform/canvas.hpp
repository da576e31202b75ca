// SPDX-License-Identifier: MIT
// The page back end: the framebuffer through the palette into the page's <canvas id="screen">,
// and the page's keys. The only code that speaks to the browser; built into the WebAssembly
// module only.
#pragma once

#include "platform/graphics.hpp"

namespace flyswarm {

// Detects the page's canvas, gives it a backing store of 640 x 480 and scales it in whole
// multiples to the space around it. With keys (the program, through platform_start) it also
// listens to the page's keys and to taps on the canvas, and from the keyboard test shows the
// picture and lets the page run about 60 times a second.
extern const graphics_backend CANVAS;

// Called by the lab's page after its frames: shows the framebuffer now.
void canvas_show();

} // namespace flyswarm
