// SPDX-License-Identifier: MIT
// The window back end, and the one file that speaks SDL. The framebuffer stays ours: this file
// only reads it to present, converting the colour indices through the palette and scaling by
// pixel replication straight into the window's own surface, and sending the display only the
// part that changed since the last present. Presenting and reading events are throttled by a
// monotonic clock at the keyboard test, so they never pace the frames. Only drivers that show a
// window to a person count as a display; a display lost mid-run ends the program with status 3.
#include "platform/window.hpp"

#include "platform/clock.hpp"
#include "platform/console.hpp"
#include "platform/keyboard.hpp"
#include "platform/watchdog.hpp"
#include "window_icon.hpp"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace flyswarm {

namespace {

// A key pressed during a frame is seen within a millisecond; the picture is shown about 60
// times a second, however many frames run in between.
constexpr std::uint64_t PUMP_INTERVAL_NS = 1'000'000;
constexpr std::uint64_t PRESENT_INTERVAL_NS = 16'666'667;
constexpr std::uint64_t FRAME_WAIT_NS = 2'000'000'000;

// The drivers that show a window to a person. SDL's dummy and offscreen drivers show nothing.
constexpr const char* REAL_DRIVERS = "x11,wayland,kmsdrm";

// A window lost mid-run: its own status, apart from "no display" (1) and a failed check (2).
constexpr int DISPLAY_LOST_STATUS = 3;

struct window_state {
    bool video_started;
    bool x11;
    bool wayland;
    bool closed; // the window's close button was pressed
    SDL_Window* window;
    SDL_Surface* surface; // the window's own; replaced after every change of size
    SDL_Surface* staging; // 32-bit picture for windows whose surface is not 32-bit
    bool layout_stale;    // the surface must be fetched and laid out again
    SDL_Rect picture;     // where the picture lands in the window
    std::uint32_t colours[16];
    std::vector<std::uint16_t> source_column; // for each column of the picture, its x on screen
    std::uint8_t shown[SCREEN_HEIGHT][SCREEN_WIDTH]; // the screen as the window last showed it
    std::uint64_t next_pump;
    std::uint64_t next_present;
    void (*key_listener)(const key_press&);
    std::uint64_t frame_deadline; // until then the window manager's frame is waited for; 0: done
    bool modifier_code[256];      // X11: the key codes in the server's modifier map
};

window_state WIN;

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

bool start_video() {
    if (WIN.video_started) {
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
    WIN.video_started = init_video();
    if (!WIN.video_started) {
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, REAL_DRIVERS, SDL_HINT_OVERRIDE);
        WIN.video_started = init_video();
    }
    if (compose != nullptr) {
        setenv("XCOMPOSEFILE", user_compose.c_str(), 1);
    } else {
        unsetenv("XCOMPOSEFILE");
    }
    WIN.x11 = WIN.video_started && std::strcmp(SDL_GetCurrentVideoDriver(), "x11") == 0;
    WIN.wayland = WIN.video_started && std::strcmp(SDL_GetCurrentVideoDriver(), "wayland") == 0;
    if (WIN.x11) {
        XSetIOErrorHandler(on_x_io_error);
        XSetErrorHandler(on_x_error);
    }
    return WIN.video_started;
}

bool detect() {
    const bool found = start_video();
    if (!found) {
        startup_ends();
    }
    return found;
}

// The largest integer multiple of 640 x 480 inside the area; below 640 x 480 the largest
// 4 : 3 rectangle that fits.
SDL_Rect fit(int width, int height) {
    const int scale = std::min(width / SCREEN_WIDTH, height / SCREEN_HEIGHT);
    int w = SCREEN_WIDTH * scale;
    int h = SCREEN_HEIGHT * scale;
    if (scale < 1) {
        w = std::min(width, height * SCREEN_WIDTH / SCREEN_HEIGHT);
        h = std::min(height, width * SCREEN_HEIGHT / SCREEN_WIDTH);
    }
    w = std::max(w, 1);
    h = std::max(h, 1);
    return SDL_Rect{(width - w) / 2, (height - h) / 2, w, h};
}

bool lay_out() {
    WIN.surface = SDL_GetWindowSurface(WIN.window);
    if (WIN.surface == nullptr) {
        return false;
    }
    WIN.picture = fit(WIN.surface->w, WIN.surface->h);
    for (int i = 0; i < 16; ++i) {
        WIN.colours[i] =
            SDL_MapRGB(WIN.surface->format, PALETTE[i][0], PALETTE[i][1], PALETTE[i][2]);
    }
    WIN.source_column.resize(static_cast<std::size_t>(WIN.picture.w));
    for (int x = 0; x < WIN.picture.w; ++x) {
        WIN.source_column[static_cast<std::size_t>(x)] =
            static_cast<std::uint16_t>(x * SCREEN_WIDTH / WIN.picture.w);
    }
    if (WIN.staging != nullptr) {
        SDL_FreeSurface(WIN.staging);
        WIN.staging = nullptr;
    }
    if (WIN.surface->format->BytesPerPixel != 4) {
        WIN.staging = SDL_CreateRGBSurfaceWithFormat(0, WIN.picture.w, WIN.picture.h, 32,
                                                     SDL_PIXELFORMAT_XRGB8888);
        if (WIN.staging == nullptr) {
            return false;
        }
        for (int i = 0; i < 16; ++i) {
            WIN.colours[i] =
                SDL_MapRGB(WIN.staging->format, PALETTE[i][0], PALETTE[i][1], PALETTE[i][2]);
        }
    }
    // The letterbox around the picture.
    SDL_FillRect(WIN.surface, nullptr, SDL_MapRGB(WIN.surface->format, 0, 0, 0));
    WIN.layout_stale = false;
    return true;
}

// The part of the screen that differs from what the window shows, as screen rows and columns
// (inclusive); empty when x0 > x1. Takes the new rows into the copy of what is shown.
struct screen_box {
    int x0, y0, x1, y1;
};

screen_box take_changes() {
    const std::uint8_t* screen = framebuffer_rows();
    screen_box box{SCREEN_WIDTH, SCREEN_HEIGHT, -1, -1};
    for (int y = 0; y < SCREEN_HEIGHT; ++y) {
        const std::uint8_t* now = screen + y * SCREEN_WIDTH;
        std::uint8_t* shown = WIN.shown[y];
        if (std::memcmp(now, shown, SCREEN_WIDTH) == 0) {
            continue;
        }
        int first = 0;
        while (now[first] == shown[first]) {
            ++first;
        }
        int last = SCREEN_WIDTH - 1;
        while (now[last] == shown[last]) {
            --last;
        }
        box = screen_box{std::min(box.x0, first), std::min(box.y0, y), std::max(box.x1, last), y};
        std::memcpy(shown, now, SCREEN_WIDTH);
    }
    return box;
}

// The picture's pixels (relative to the picture) whose nearest screen pixel lies in [a, b]:
// the first is ceil(a * size / screen), as in the column map.
int first_covering(int a, int size, int screen) {
    return (a * size + screen - 1) / screen;
}

// Converts the screen box into the 32-bit target at (left, top), scaled nearest-neighbour, and
// gives the picture's rectangle that it covers. Rows that come from the same screen row are
// copied from the first of them.
SDL_Rect convert_picture(SDL_Surface* target, int left, int top, const screen_box& box) {
    const std::uint8_t* screen = framebuffer_rows();
    const SDL_Rect& pic = WIN.picture;
    const int x0 = first_covering(box.x0, pic.w, SCREEN_WIDTH);
    const int x1 = first_covering(box.x1 + 1, pic.w, SCREEN_WIDTH) - 1;
    const int y0 = first_covering(box.y0, pic.h, SCREEN_HEIGHT);
    const int y1 = first_covering(box.y1 + 1, pic.h, SCREEN_HEIGHT) - 1;
    const std::size_t row_bytes = static_cast<std::size_t>(x1 - x0 + 1) * 4;
    auto* base = static_cast<std::uint8_t*>(target->pixels);
    const std::uint32_t* previous = nullptr;
    int previous_source = -1;
    for (int y = y0; y <= y1; ++y) {
        auto* out = reinterpret_cast<std::uint32_t*>(base + (top + y) * target->pitch) + left;
        const int source_row = y * SCREEN_HEIGHT / pic.h;
        if (source_row == previous_source) {
            std::memcpy(out + x0, previous + x0, row_bytes);
            continue;
        }
        const std::uint8_t* in = screen + source_row * SCREEN_WIDTH;
        for (int x = x0; x <= x1; ++x) {
            out[x] = WIN.colours[in[WIN.source_column[static_cast<std::size_t>(x)]]];
        }
        previous = out;
        previous_source = source_row;
    }
    return SDL_Rect{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

// Sends what changed since the last present; after a change of size, everything.
void present() {
    const bool full = WIN.layout_stale;
    if (WIN.layout_stale && !lay_out()) {
        return;
    }
    screen_box box = take_changes();
    if (full) {
        box = screen_box{0, 0, SCREEN_WIDTH - 1, SCREEN_HEIGHT - 1};
    }
    if (box.x0 > box.x1) {
        return; // nothing changed: no call to the display at all
    }
    SDL_Surface* target = WIN.staging != nullptr ? WIN.staging : WIN.surface;
    const int left = WIN.staging != nullptr ? 0 : WIN.picture.x;
    const int top = WIN.staging != nullptr ? 0 : WIN.picture.y;
    if (SDL_MUSTLOCK(target) && SDL_LockSurface(target) != 0) {
        return;
    }
    SDL_Rect part = convert_picture(target, left, top, box);
    if (SDL_MUSTLOCK(target)) {
        SDL_UnlockSurface(target);
    }
    SDL_Rect in_window{WIN.picture.x + part.x, WIN.picture.y + part.y, part.w, part.h};
    if (WIN.staging != nullptr) {
        SDL_BlitSurface(WIN.staging, &part, WIN.surface, &in_window);
    }
    if (full) {
        SDL_UpdateWindowSurface(WIN.window);
    } else {
        SDL_UpdateWindowSurfaceRects(WIN.window, &in_window, 1);
    }
}

// Modifiers and lock keys pressed alone are no keystroke.
bool is_keystroke(SDL_Scancode key) {
    return !(key >= SDL_SCANCODE_LCTRL && key <= SDL_SCANCODE_RGUI) &&
           key != SDL_SCANCODE_CAPSLOCK && key != SDL_SCANCODE_NUMLOCKCLEAR &&
           key != SDL_SCANCODE_SCROLLLOCK && key != SDL_SCANCODE_MODE;
}

// The keypad's keys that type a character, by their symbol.
char32_t keypad_character(SDL_Keycode symbol) {
    switch (symbol) {
    case SDLK_KP_0:
        return U'0';
    case SDLK_KP_1:
    case SDLK_KP_2:
    case SDLK_KP_3:
    case SDLK_KP_4:
    case SDLK_KP_5:
    case SDLK_KP_6:
    case SDLK_KP_7:
    case SDLK_KP_8:
    case SDLK_KP_9:
        return static_cast<char32_t>('1' + (symbol - SDLK_KP_1));
    case SDLK_KP_PERIOD:
        return U'.';
    case SDLK_KP_PLUS:
        return U'+';
    case SDLK_KP_MINUS:
        return U'-';
    case SDLK_KP_MULTIPLY:
        return U'*';
    case SDLK_KP_DIVIDE:
        return U'/';
    default:
        return 0;
    }
}

// SDL names a key by the character that the layout puts on it without Shift (its symbol is
// that character's code), or by a code of its own for the keys that type none.
key_press key_of(const SDL_Keysym& key) {
    const SDL_Keycode symbol = key.sym;
    if (const char32_t on_keypad = keypad_character(symbol); on_keypad != 0) {
        return key_press{key_name::CHARACTER, on_keypad, true};
    }
    switch (symbol) {
    case SDLK_ESCAPE:
        return key_press{key_name::ESCAPE, 0, false};
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return key_press{key_name::ENTER, 0, symbol == SDLK_KP_ENTER};
    case SDLK_TAB:
        return key_press{key_name::TAB, 0, false};
    case SDLK_BACKSPACE:
        return key_press{key_name::BACKSPACE, 0, false};
    case SDLK_LEFT:
        return key_press{key_name::LEFT, 0, false};
    case SDLK_RIGHT:
        return key_press{key_name::RIGHT, 0, false};
    case SDLK_UP:
        return key_press{key_name::UP, 0, false};
    case SDLK_DOWN:
        return key_press{key_name::DOWN, 0, false};
    default:
        break;
    }
    if ((symbol & SDLK_SCANCODE_MASK) == 0 && symbol >= SDLK_SPACE && symbol != SDLK_DELETE) {
        return key_press{key_name::CHARACTER, static_cast<char32_t>(symbol), false};
    }
    return key_press{key_name::OTHER, 0, false};
}

// The key codes that the X server counts as modifiers, whatever their symbols: some have none
// at the first level (Hyper_L, Meta_L and Super_L on spare codes of the default map). Read
// when the window opens and whenever the server says that the map changed.
void read_modifier_map(Display* display) {
    std::fill(std::begin(WIN.modifier_code), std::end(WIN.modifier_code), false);
    XModifierKeymap* map = XGetModifierMapping(display);
    if (map == nullptr) {
        return;
    }
    for (int i = 0; i < 8 * map->max_keypermod; ++i) {
        WIN.modifier_code[map->modifiermap[i]] = map->modifiermap[i] != 0;
    }
    XFreeModifiermap(map);
}

// SDL sends no key event for a key it has no scancode for (the euro sign on a spare key code,
// Compose, dead keys, an on-screen keyboard's keys), so on X11 every key press is also seen
// raw. A key code with no symbol (already mapped back) counts as a keystroke too, unless the
// server counts it as a modifier. The same press may count twice; only whether one is waiting
// matters.
bool is_x_keystroke(const SDL_SysWMmsg* message) {
    if (message == nullptr || message->subsystem != SDL_SYSWM_X11) {
        return false;
    }
    XEvent event = message->msg.x11.event;
    if (event.type == MappingNotify && event.xmapping.request == MappingModifier) {
        read_modifier_map(event.xmapping.display);
        return false;
    }
    if (event.type != KeyPress) {
        return false;
    }
    const KeySym symbol = XLookupKeysym(&event.xkey, 0);
    return !IsModifierKey(symbol) && symbol != XK_Scroll_Lock &&
           !WIN.modifier_code[event.xkey.keycode & 0xFF];
}

void read_events() {
    SDL_PumpEvents();
    SDL_Event events[64];
    int count = 0;
    while ((count = SDL_PeepEvents(events, 64, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT)) > 0) {
        for (int i = 0; i < count; ++i) {
            const SDL_Event& e = events[i];
            if (e.type == SDL_KEYDOWN && is_keystroke(e.key.keysym.scancode) &&
                WIN.key_listener != nullptr) {
                WIN.key_listener(key_of(e.key.keysym));
            } else if (e.type == SDL_KEYDOWN && is_keystroke(e.key.keysym.scancode)) {
                // Ctrl+Pause is Ctrl-Break: a keystroke and a break request.
                key_arrived(e.key.keysym.scancode == SDL_SCANCODE_PAUSE &&
                            (e.key.keysym.mod & KMOD_CTRL) != 0);
            } else if (e.type == SDL_SYSWMEVENT && WIN.key_listener == nullptr &&
                       is_x_keystroke(e.syswm.msg)) {
                key_arrived(false);
            } else if (e.type == SDL_QUIT) {
                // SDL's Wayland driver reports a lost compositor as a request to quit, with no
                // window closed before it.
                if (WIN.wayland && !WIN.closed) {
                    end_process(DISPLAY_LOST_STATUS,
                                "flyswarm: the connection to the display was lost", true);
                }
                end_requested();
            } else if (e.type == SDL_WINDOWEVENT) {
                switch (e.window.event) {
                case SDL_WINDOWEVENT_CLOSE:
                    WIN.closed = true;
                    end_requested();
                    break;
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                case SDL_WINDOWEVENT_EXPOSED:
                case SDL_WINDOWEVENT_RESTORED:
                    WIN.layout_stale = true;
                    WIN.next_present = 0;
                    break;
                default:
                    break;
                }
            }
        }
    }
}

void fit_frame(std::uint64_t now);

// Run by KEYPRESSED once per frame: one clock read, and the real work only when it is due.
void poll() {
    const std::uint64_t now = monotonic_ns();
    if (now < WIN.next_pump) {
        return;
    }
    WIN.next_pump = now + PUMP_INTERVAL_NS;
    read_events();
    if (WIN.frame_deadline != 0) {
        fit_frame(now);
    }
    if (now >= WIN.next_present) {
        WIN.next_present = now + PRESENT_INTERVAL_NS;
        present();
    }
}

// The icon is compiled in (generated at build time from the program's own picture): the
// program reads no file. A window without it still works, so a failure here is let pass.
void set_window_icon(SDL_Window* window) {
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormat(0, WINDOW_ICON_SIDE, WINDOW_ICON_SIDE, 32,
                                                       SDL_PIXELFORMAT_XRGB8888);
    if (icon == nullptr) {
        return;
    }
    for (int y = 0; y < WINDOW_ICON_SIDE; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(icon->pixels) +
                                                     y * icon->pitch);
        for (int x = 0; x < WINDOW_ICON_SIDE; ++x) {
            const std::uint8_t* rgb = PALETTE[WINDOW_ICON[y * WINDOW_ICON_SIDE + x] & 15];
            row[x] = SDL_MapRGB(icon->format, rgb[0], rgb[1], rgb[2]);
        }
    }
    SDL_SetWindowIcon(window, icon);
    SDL_FreeSurface(icon);
}

// The window's size: the largest whole multiple of the picture whose window, with the window
// manager's frame around it, fits the usable area of the desktop.
SDL_Rect window_area(int top, int left, int bottom, int right) {
    SDL_Rect usable{0, 0, SCREEN_WIDTH, SCREEN_HEIGHT};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) {
        usable = SDL_Rect{0, 0, SCREEN_WIDTH, SCREEN_HEIGHT};
    }
    const SDL_Rect size = fit(usable.w - left - right, usable.h - top - bottom);
    return SDL_Rect{usable.x + left + (usable.w - left - right - size.w) / 2,
                    usable.y + top + (usable.h - top - bottom - size.h) / 2, size.w, size.h};
}

// The window manager's frame becomes known a little after the window is mapped; a window that
// does not fit with it is made smaller by a step of scale (a title bar would push the bottom
// rows off the screen). Looked at from the poll until it is known, for a while after opening.
void fit_frame(std::uint64_t now) {
    int top = 0, left = 0, bottom = 0, right = 0;
    if (SDL_GetWindowBordersSize(WIN.window, &top, &left, &bottom, &right) != 0 ||
        top + left + bottom + right == 0) {
        if (now >= WIN.frame_deadline) {
            WIN.frame_deadline = 0; // no window manager, or one that draws no frame
        }
        return;
    }
    WIN.frame_deadline = 0;
    int width = 0, height = 0;
    SDL_GetWindowSize(WIN.window, &width, &height);
    const SDL_Rect framed = window_area(top, left, bottom, right);
    if (framed.w < width || framed.h < height) {
        SDL_SetWindowSize(WIN.window, framed.w, framed.h);
        SDL_SetWindowPosition(WIN.window, framed.x, framed.y);
    }
}

// acceleration: "0" for the window's native surface, "1" for one that SDL backs with a
// texture. SDL reads it when the window's surface is first asked for.
bool create_window(const char* acceleration) {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, acceleration);
    const SDL_Rect area = window_area(0, 0, 0, 0);
    WIN.window = SDL_CreateWindow("flyswarm", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                  area.w, area.h, SDL_WINDOW_RESIZABLE);
    if (WIN.window == nullptr) {
        return false;
    }
    // A window with no surface would stay blank: on an 8-bit screen there is none at all.
    WIN.layout_stale = true;
    return SDL_GetWindowSurface(WIN.window) != nullptr;
}

void close_window();

bool open_window() {
    // On X11 the native surface: a texture would mean a whole-window upload and swap at every
    // present (about 2.3 ms under Xvfb even for a few changed pixels), the native surface sends
    // just the changed rectangle (about 0.1 ms). Wayland and KMS/DRM have no native surface,
    // and an 8-bit X11 screen has none that SDL can use: a texture then.
    bool opened = start_video() && create_window(WIN.x11 ? "0" : "1");
    if (!opened && WIN.x11) {
        close_window();
        opened = start_video() && create_window("1");
    }
    startup_ends();
    if (!opened) {
        close_window();
        return false;
    }
    set_window_icon(WIN.window);
    // Only key presses, the close button and changes of size matter; the rest is not queued.
    for (const Uint32 type : {SDL_MOUSEMOTION, SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP,
                              SDL_MOUSEWHEEL, SDL_KEYUP, SDL_TEXTINPUT, SDL_TEXTEDITING}) {
        SDL_EventState(type, SDL_IGNORE);
    }
    SDL_EventState(SDL_SYSWMEVENT, WIN.x11 ? SDL_ENABLE : SDL_IGNORE);
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (WIN.x11 && SDL_GetWindowWMInfo(WIN.window, &info) && info.subsystem == SDL_SYSWM_X11) {
        read_modifier_map(info.info.x11.display);
    }
    SDL_StopTextInput();
    WIN.layout_stale = true;
    WIN.next_pump = 0;
    WIN.next_present = 0;
    WIN.frame_deadline = monotonic_ns() + FRAME_WAIT_NS;
    set_key_source(poll);
    return true;
}

// On X11 the title is set here, as UTF-8 in both of the window's names. SDL converts a title
// through the C library's locale, which this program leaves at "C": beyond ASCII it keeps the
// first UTF-8 name (what window managers show) and leaks the converted text at every change.
bool set_x11_title(const char* utf8) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(WIN.window, &info) || info.subsystem != SDL_SYSWM_X11) {
        return false;
    }
    Display* display = info.info.x11.display;
    static Atom net_name = None, utf8_string = None;
    if (net_name == None) {
        net_name = XInternAtom(display, "_NET_WM_NAME", False);
        utf8_string = XInternAtom(display, "UTF8_STRING", False);
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(utf8);
    const auto size = static_cast<int>(std::strlen(utf8));
    for (const Atom name : {net_name, Atom{XA_WM_NAME}}) {
        XChangeProperty(display, info.info.x11.window, name, utf8_string, 8, PropModeReplace, bytes,
                        size);
    }
    XFlush(display);
    return true;
}

void set_title(const char* utf8) {
    if (WIN.window != nullptr && !set_x11_title(utf8)) {
        SDL_SetWindowTitle(WIN.window, utf8);
    }
}

void close_window() {
    set_key_source(nullptr);
    if (WIN.staging != nullptr) {
        SDL_FreeSurface(WIN.staging);
    }
    if (WIN.window != nullptr) {
        SDL_DestroyWindow(WIN.window);
    }
    if (WIN.video_started) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        SDL_Quit();
    }
    WIN.video_started = false;
    WIN.x11 = false;
    WIN.wayland = false;
    WIN.closed = false;
    WIN.window = nullptr;
    WIN.surface = nullptr;
    WIN.staging = nullptr;
}

} // namespace

const graphics_backend WINDOW = {detect, open_window, close_window, set_title};

void set_key_listener(void (*listener)(const key_press& key)) {
    WIN.key_listener = listener;
}

void window_read_events() {
    if (WIN.window != nullptr) {
        read_events();
    }
}

int window_refresh_rate() {
    SDL_DisplayMode mode{};
    const int display = WIN.window != nullptr ? SDL_GetWindowDisplayIndex(WIN.window) : 0;
    if (display < 0 || SDL_GetCurrentDisplayMode(display, &mode) != 0 || mode.refresh_rate < 1) {
        return 60;
    }
    return mode.refresh_rate;
}

void window_show() {
    if (WIN.window != nullptr) {
        present();
    }
}

} // namespace flyswarm
