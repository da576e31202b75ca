// The window back end, and the one file that speaks SDL. The framebuffer stays ours: this file
// only reads it to present, converting the colour indices through the palette and scaling by
// pixel replication straight into the window's own surface, and sending the display only the
// part that changed since the last present. Presenting and reading events are throttled by a
// monotonic clock at the keyboard test, so they never pace the frames.
#include "platform/window.hpp"

#include "platform/clock.hpp"
#include "platform/keyboard.hpp"
#include "window_icon.hpp"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <vector>

namespace flyswarm {

namespace {

// A key pressed during a frame is seen within a millisecond; the picture is shown about 60
// times a second, however many frames run in between.
constexpr std::uint64_t PUMP_INTERVAL_NS = 1'000'000;
constexpr std::uint64_t PRESENT_INTERVAL_NS = 16'666'667;

struct window_state {
    bool video_started;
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
    void (*key_listener)(window_key);
};

window_state WIN;

// libwayland and the video drivers complain on stderr when there is no display; the one line
// the program owes the user then goes to standard output, so nothing else may show.
int silence_stderr() {
    std::fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0) {
        dup2(null, STDERR_FILENO);
        close(null);
    }
    return saved;
}

void restore_stderr(int saved) {
    if (saved >= 0) {
        dup2(saved, STDERR_FILENO);
        close(saved);
    }
}

bool detect() {
    if (WIN.video_started) {
        return true;
    }
    // Without a display SDL would fall back to its invisible offscreen driver and succeed; only
    // real displays count. A user's SDL_VIDEODRIVER still wins over this hint.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,wayland,kmsdrm");
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // SDL would otherwise back the window surface with a GL texture: a whole-window upload and
    // swap at every present (about 2.3 ms under Xvfb even for a few changed pixels). The native
    // surface sends just the changed rectangle (about 0.1 ms).
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // libX11 converts the UTF-8 title by the C library's character type: in the "C" locale
    // that every program starts in, the title's dash fails, the window keeps its first title
    // and libX11's property leaks. Only the character type changes; nothing is formatted by it.
    std::setlocale(LC_CTYPE, "C.UTF-8");
    const int saved = silence_stderr();
    WIN.video_started = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    restore_stderr(saved);
    return WIN.video_started;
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

window_key key_of(const SDL_Keysym& key) {
    switch (key.sym) {
    case SDLK_SPACE:
        return window_key::SPACE;
    case SDLK_RIGHT:
        return window_key::RIGHT;
    case SDLK_PERIOD:
    case SDLK_KP_PERIOD:
        return window_key::PERIOD;
    case SDLK_PLUS:
    case SDLK_KP_PLUS:
        return window_key::PLUS;
    // SDL names a key by its unshifted symbol, and '+' is Shift and '=' on most layouts.
    case SDLK_EQUALS:
        return window_key::PLUS;
    case SDLK_MINUS:
    case SDLK_KP_MINUS:
        return window_key::MINUS;
    case SDLK_r:
        return window_key::R;
    case SDLK_q:
        return window_key::Q;
    case SDLK_ESCAPE:
        return window_key::ESCAPE;
    default:
        return window_key::OTHER;
    }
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
            } else if (e.type == SDL_QUIT) {
                end_requested();
            } else if (e.type == SDL_WINDOWEVENT) {
                switch (e.window.event) {
                case SDL_WINDOWEVENT_CLOSE:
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

// Run by KEYPRESSED once per frame: one clock read, and the real work only when it is due.
void poll() {
    const std::uint64_t now = monotonic_ns();
    if (now < WIN.next_pump) {
        return;
    }
    WIN.next_pump = now + PUMP_INTERVAL_NS;
    read_events();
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

bool open_window() {
    if (!detect()) {
        return false;
    }
    SDL_Rect usable{0, 0, SCREEN_WIDTH, SCREEN_HEIGHT};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) {
        usable = SDL_Rect{0, 0, SCREEN_WIDTH, SCREEN_HEIGHT};
    }
    const SDL_Rect size = fit(usable.w, usable.h);
    WIN.window = SDL_CreateWindow("flyswarm", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                  size.w, size.h, SDL_WINDOW_RESIZABLE);
    if (WIN.window == nullptr) {
        return false;
    }
    set_window_icon(WIN.window);
    // Only key presses, the close button and changes of size matter; the rest is not queued.
    for (const Uint32 type : {SDL_MOUSEMOTION, SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP,
                              SDL_MOUSEWHEEL, SDL_KEYUP, SDL_TEXTINPUT, SDL_TEXTEDITING}) {
        SDL_EventState(type, SDL_IGNORE);
    }
    SDL_StopTextInput();
    WIN.layout_stale = true;
    WIN.next_pump = 0;
    WIN.next_present = 0;
    set_key_source(poll);
    return true;
}

void set_title(const char* utf8) {
    if (WIN.window != nullptr) {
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
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_Quit();
    WIN.video_started = false;
    WIN.window = nullptr;
    WIN.surface = nullptr;
    WIN.staging = nullptr;
}

} // namespace

const graphics_backend WINDOW = {detect, open_window, close_window, set_title};

void set_key_listener(void (*listener)(window_key key)) {
    WIN.key_listener = listener;
}

void window_read_events() {
    if (WIN.window != nullptr) {
        read_events();
    }
}

void window_show() {
    if (WIN.window != nullptr) {
        present();
    }
}

} // namespace flyswarm
