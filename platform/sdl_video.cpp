// SPDX-License-Identifier: MIT
#include "platform/sdl_video.hpp"

#include "platform/console.hpp"
#include "platform/watchdog.hpp"

#include <SDL.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace flyswarm {

namespace {

// The drivers that show a window to a person. SDL's dummy and offscreen drivers show nothing.
constexpr const char* REAL_DRIVERS = "x11,wayland,kmsdrm";

bool real_driver() {
    const char* name = SDL_GetCurrentVideoDriver();
    return name != nullptr && (std::strcmp(name, "x11") == 0 || std::strcmp(name, "wayland") == 0 ||
                               std::strcmp(name, "kmsdrm") == 0);
}

bool init_video() {
    // libwayland and the video drivers complain on stderr when there is no display; the one
    // line the program owes the user then goes to standard output, so nothing else may show.
    console_hide_stderr();
    bool started = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    if (started && !real_driver()) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        started = false;
    }
    console_show_stderr();
    return started;
}

// Xlib ends the process with status 1 and its own text when the server goes away or refuses a
// request (the window destroyed by another client); status 1 means "no display" here.
int on_x_io_error(Display*) {
    end_process(DISPLAY_LOST_STATUS, "flyswarm: the connection to the display was lost", true);
}

int on_x_error(Display*, XErrorEvent* error) {
    char line[96];
    std::snprintf(line, sizeof line, "flyswarm: the display refused a request (X error %d)",
                  static_cast<int>(error->error_code));
    end_process(DISPLAY_LOST_STATUS, line, true);
}

} // namespace

bool start_video(video_driver& video) {
    if (video.started) {
        return true;
    }
    // Without a display SDL would fall back to its invisible offscreen driver and succeed; only
    // real displays count. A user's SDL_VIDEODRIVER wins over this hint, unless it names no
    // driver that works or one that shows nothing: then ours are tried after all.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, REAL_DRIVERS);
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Xlib's input method would swallow the Compose key and dead keys on key codes SDL has no
    // scancode for, as the start of a composed character. The program reads key presses, never
    // text: with an empty table of compositions, read when the video starts, every press comes
    // through. Only for that moment: Wayland's keyboard library reads it later, and cannot.
    const char* compose = std::getenv("XCOMPOSEFILE");
    const std::string user_compose = compose != nullptr ? compose : "";
    setenv("XCOMPOSEFILE", "/dev/null", 1);
    video.started = init_video();
    if (!video.started) {
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, REAL_DRIVERS, SDL_HINT_OVERRIDE);
        video.started = init_video();
    }
    if (compose != nullptr) {
        setenv("XCOMPOSEFILE", user_compose.c_str(), 1);
    } else {
        unsetenv("XCOMPOSEFILE");
    }
    video.x11 = video.started && std::strcmp(SDL_GetCurrentVideoDriver(), "x11") == 0;
    video.wayland = video.started && std::strcmp(SDL_GetCurrentVideoDriver(), "wayland") == 0;
    if (video.x11) {
        XSetIOErrorHandler(on_x_io_error);
        XSetErrorHandler(on_x_error);
    }
    return video.started;
}

void stop_video(video_driver& video) {
    if (video.started) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        SDL_Quit();
    }
    video = video_driver{};
}

} // namespace flyswarm
