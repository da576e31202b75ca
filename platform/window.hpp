// SPDX-License-Identifier: MIT
// The window back end: SDL2 shows the framebuffer in a window and delivers the keys.
#pragma once

#include "platform/graphics.hpp"
#include "platform/key_press.hpp"

namespace flyswarm {

// Detects a real display (X11, Wayland or KMS/DRM; SDL_VIDEODRIVER, when set, wins), opens a
// window at the largest integer scale that fits the desktop and, from the keyboard test, reads
// its events about every millisecond and presents the picture about 60 times a second.
extern const graphics_backend WINDOW;

// Called by a viewer before it opens the window: every key press (modifiers and lock keys
// alone excepted) goes to the listener instead of the keystroke buffer. nullptr undoes it.
void set_key_listener(void (*listener)(const key_press& key));

// Called by a viewer, which paces itself: reads the window's events now (keys, the
// close button, changes of size), and shows the framebuffer now.
void window_read_events();
void window_show();

// The refresh rate of the display that shows the window, in pictures a second; 60 when the
// display does not say. Called by a viewer, which shows every frame up to that rate.
int window_refresh_rate();

} // namespace flyswarm
