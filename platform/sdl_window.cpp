// SPDX-License-Identifier: MIT
// The window back end: the window, its events and its timing. The framebuffer stays ours: the
// window only reads it to present (sdl_picture), sending the display only the part that
// changed since the last present. Presenting and reading events are throttled by a monotonic
// clock at the keyboard test, so they never pace the frames. Only drivers that show a window
// to a person count as a display (sdl_video); a display lost mid-run ends the program with
// status 3. SDL and Xlib are spoken only here and in the files beside it.
#include "platform/window.hpp"

#include "platform/clock.hpp"
#include "platform/keyboard.hpp"
#include "platform/sdl_keys.hpp"
#include "platform/sdl_picture.hpp"
#include "platform/sdl_video.hpp"
#include "platform/watchdog.hpp"
#include "platform/wm_fit.hpp"
#include "platform/x11_keys.hpp"
#include "platform/x11_title.hpp"
#include "window_icon.hpp"

#include <SDL.h>
#include <SDL_syswm.h>

#include <cstdint>
#include <initializer_list>
#include <iterator>

namespace flyswarm {

namespace {

// A key pressed during a frame is seen within a millisecond; the picture is shown about 60
// times a second, however many frames run in between.
constexpr std::uint64_t PUMP_INTERVAL_NS = 1'000'000;
constexpr std::uint64_t PRESENT_INTERVAL_NS = 16'666'667;
constexpr std::uint64_t FRAME_WAIT_NS = 2'000'000'000;

struct window_timing {
    std::uint64_t next_pump;
    std::uint64_t next_present;
    std::uint64_t frame_deadline; // until then the window manager's frame is waited for; 0: done
};

video_driver VIDEO;
SDL_Window* WINDOW_ON_SCREEN;
bool CLOSED; // the window's close button was pressed
window_picture PICTURE;
x11_modifiers MODIFIERS;
window_timing TIMING;
void (*KEY_LISTENER)(const key_press&);

bool detect() {
    const bool found = start_video(VIDEO);
    if (!found) {
        startup_ends();
    }
    return found;
}

// Sends what changed since the last present; after a change of size, everything.
void present() {
    if (PICTURE.stale && !lay_out(PICTURE, SDL_GetWindowSurface(WINDOW_ON_SCREEN))) {
        return;
    }
    const painted sent = paint_changes(PICTURE);
    if (sent.part.w == 0) {
        return;
    }
    if (sent.whole) {
        SDL_UpdateWindowSurface(WINDOW_ON_SCREEN);
    } else {
        SDL_UpdateWindowSurfaceRects(WINDOW_ON_SCREEN, &sent.part, 1);
    }
}

void on_key(const SDL_Keysym& key) {
    if (!is_keystroke(key.scancode)) {
        return;
    }
    if (KEY_LISTENER != nullptr) {
        KEY_LISTENER(key_of(key));
        return;
    }
    // Ctrl+Pause is Ctrl-Break: a keystroke and a break request.
    key_arrived(key.scancode == SDL_SCANCODE_PAUSE && (key.mod & KMOD_CTRL) != 0);
}

void on_window_event(const SDL_WindowEvent& event) {
    switch (event.event) {
    case SDL_WINDOWEVENT_CLOSE:
        CLOSED = true;
        end_requested();
        break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_RESTORED:
        PICTURE.stale = true;
        TIMING.next_present = 0;
        break;
    default:
        break;
    }
}

void read_events() {
    SDL_PumpEvents();
    SDL_Event events[64];
    const int room = static_cast<int>(std::size(events)); // all that SDL_PeepEvents may write
    // A raw press of a key code in the server's modifier map: SDL's key event for it, if any,
    // is the next event, and no keystroke. The same press may otherwise count twice (SDL's
    // event and the raw one); only whether one is waiting matters.
    bool after_modifier = false;
    int count = 0;
    while ((count = SDL_PeepEvents(events, room, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT)) >
           0) {
        for (int i = 0; i < count; ++i) {
            const SDL_Event& e = events[i];
            const bool modifier_press = after_modifier;
            after_modifier = false;
            if (e.type == SDL_KEYDOWN && !modifier_press) {
                on_key(e.key.keysym);
            } else if (e.type == SDL_SYSWMEVENT) {
                const raw_key raw = raw_key_of(MODIFIERS, e.syswm.msg);
                after_modifier = raw == raw_key::MODIFIER;
                if (raw == raw_key::KEYSTROKE && KEY_LISTENER == nullptr) {
                    key_arrived(false);
                }
            } else if (e.type == SDL_QUIT) {
                // SDL's Wayland driver reports a lost compositor as a request to quit, with no
                // window closed before it.
                if (VIDEO.wayland && !CLOSED) {
                    end_process(DISPLAY_LOST_STATUS,
                                "flyswarm: the connection to the display was lost", true);
                }
                end_requested();
            } else if (e.type == SDL_WINDOWEVENT) {
                on_window_event(e.window);
            }
        }
    }
}

// Run by KEYPRESSED once per frame: one clock read, and the real work only when it is due.
void poll() {
    const std::uint64_t now = monotonic_ns();
    if (now < TIMING.next_pump) {
        return;
    }
    TIMING.next_pump = now + PUMP_INTERVAL_NS;
    read_events();
    if (TIMING.frame_deadline != 0) {
        fit_to_frame(WINDOW_ON_SCREEN, TIMING.frame_deadline, now);
    }
    if (now >= TIMING.next_present) {
        TIMING.next_present = now + PRESENT_INTERVAL_NS;
        present();
    }
}

// The icon is compiled in (generated at build time from the program's own picture): the
// program reads no file. It is the installed 64 x 64 icon, transparent where that one is. A
// window without it still works, so a failure here is let pass.
void set_window_icon(SDL_Window* window) {
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormat(0, WINDOW_ICON_SIDE, WINDOW_ICON_SIDE, 32,
                                                       SDL_PIXELFORMAT_ARGB8888);
    if (icon == nullptr) {
        return;
    }
    for (int y = 0; y < WINDOW_ICON_SIDE; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(icon->pixels) +
                                                     y * icon->pitch);
        for (int x = 0; x < WINDOW_ICON_SIDE; ++x) {
            const int colour = WINDOW_ICON[y * WINDOW_ICON_SIDE + x] & 15;
            const std::uint8_t* rgb = PALETTE[colour];
            const Uint8 alpha = colour == WINDOW_ICON_TRANSPARENT ? 0 : 255;
            row[x] = SDL_MapRGBA(icon->format, rgb[0], rgb[1], rgb[2], alpha);
        }
    }
    SDL_SetWindowIcon(window, icon);
    SDL_FreeSurface(icon);
}

// acceleration: "0" for the window's native surface, "1" for one that SDL backs with a
// texture. SDL reads it when the window's surface is first asked for.
bool create_window(const char* acceleration) {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, acceleration);
    const picture_rect area = window_area(0, 0, 0, 0);
    WINDOW_ON_SCREEN = SDL_CreateWindow("flyswarm", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        area.w, area.h, SDL_WINDOW_RESIZABLE);
    if (WINDOW_ON_SCREEN == nullptr) {
        return false;
    }
    // A window with no surface would stay blank: on an 8-bit screen there is none at all.
    PICTURE.stale = true;
    return SDL_GetWindowSurface(WINDOW_ON_SCREEN) != nullptr;
}

void close_window();

bool open_window() {
    // On X11 the native surface: a texture would mean a whole-window upload and swap at every
    // present (about 2.3 ms under Xvfb even for a few changed pixels), the native surface sends
    // just the changed rectangle (about 0.1 ms). Wayland and KMS/DRM have no native surface,
    // and an 8-bit X11 screen has none that SDL can use: a texture then.
    bool opened = start_video(VIDEO) && create_window(VIDEO.x11 ? "0" : "1");
    if (!opened && VIDEO.x11) {
        close_window();
        opened = start_video(VIDEO) && create_window("1");
    }
    startup_ends();
    if (!opened) {
        close_window();
        return false;
    }
    set_window_icon(WINDOW_ON_SCREEN);
    // Only key presses, the close button and changes of size matter; the rest is not queued.
    for (const Uint32 type : {SDL_MOUSEMOTION, SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP,
                              SDL_MOUSEWHEEL, SDL_KEYUP, SDL_TEXTINPUT, SDL_TEXTEDITING}) {
        SDL_EventState(type, SDL_IGNORE);
    }
    SDL_EventState(SDL_SYSWMEVENT, VIDEO.x11 ? SDL_ENABLE : SDL_IGNORE);
    if (VIDEO.x11) {
        read_modifier_map(MODIFIERS, WINDOW_ON_SCREEN);
    }
    SDL_StopTextInput();
    PICTURE.stale = true;
    TIMING = window_timing{0, 0, monotonic_ns() + FRAME_WAIT_NS};
    set_key_source(poll);
    return true;
}

void set_title(const char* utf8) {
    if (WINDOW_ON_SCREEN != nullptr && !set_x11_title(WINDOW_ON_SCREEN, utf8)) {
        SDL_SetWindowTitle(WINDOW_ON_SCREEN, utf8);
    }
}

void close_window() {
    set_key_source(nullptr);
    free_picture(PICTURE);
    if (WINDOW_ON_SCREEN != nullptr) {
        SDL_DestroyWindow(WINDOW_ON_SCREEN);
    }
    stop_video(VIDEO);
    CLOSED = false;
    WINDOW_ON_SCREEN = nullptr;
}

} // namespace

const graphics_backend WINDOW = {detect, open_window, close_window, set_title};

void set_key_listener(void (*listener)(const key_press& key)) {
    KEY_LISTENER = listener;
}

void window_read_events() {
    if (WINDOW_ON_SCREEN != nullptr) {
        read_events();
    }
}

int window_refresh_rate() {
    SDL_DisplayMode mode{};
    const int display =
        WINDOW_ON_SCREEN != nullptr ? SDL_GetWindowDisplayIndex(WINDOW_ON_SCREEN) : 0;
    if (display < 0 || SDL_GetCurrentDisplayMode(display, &mode) != 0 || mode.refresh_rate < 1) {
        return 60;
    }
    return mode.refresh_rate;
}

void window_show() {
    if (WINDOW_ON_SCREEN != nullptr) {
        present();
    }
}

} // namespace flyswarm
