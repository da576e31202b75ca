// SPDX-License-Identifier: MIT
// Starting SDL's video: only a driver that shows a window to a person counts, and on X11 a lost
// or refusing display ends the program with its own status.
#pragma once

namespace flyswarm {

// A window lost mid-run: its own status, apart from "no display" (1) and a failed check (2).
inline constexpr int DISPLAY_LOST_STATUS = 3;

struct video_driver {
    bool started;
    bool x11;
    bool wayland;
};

// Starts the video once (again after stop_video); false when no real display is reachable.
bool start_video(video_driver& video);
void stop_video(video_driver& video);

} // namespace flyswarm
