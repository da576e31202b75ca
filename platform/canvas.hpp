// SPDX-License-Identifier: MIT
// The page back end: the framebuffer through the palette into the page's <canvas id="screen">,
// and the page's keys. The only code that speaks to the browser; built into the WebAssembly
// module only.
#pragma once

#include "platform/graphics.hpp"
#include "platform/present.hpp"

#include <cstdint>

namespace flyswarm {

// Detects the page's canvas, gives it a backing store of 640 x 480 and scales it in whole
// multiples to the space around it. With keys (the program, through platform_start) it also
// listens to the page's keys and to taps on the canvas, and from the keyboard test shows the
// picture and lets the page run about 60 times a second.
extern const graphics_backend CANVAS;

// The lab's page, whose module runs in a Worker, where there is no page to speak to: nothing
// opens, and the picture goes out as RGBA rows that the page's thread puts into its canvas.
extern const graphics_backend CANVAS_ROWS;

// The box in which the framebuffer differs from the picture last taken (all of it after the
// display was opened), and into `rgba` its pixels as the canvas takes them, row after row, the
// box's width each; an empty box when nothing changed. `rgba` stays valid until the next call.
pixel_box canvas_changes(const std::uint32_t** rgba);

} // namespace flyswarm
