// SPDX-License-Identifier: MIT
// The framebuffer and the drawing operations over it. Nothing here knows of a window.
#include "platform/graphics.hpp"

#include "platform/console.hpp"
#include "platform/font8x8.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

namespace flyswarm {

namespace {

struct graphics_state {
    framebuffer* in_use;  // OWN_SCREEN unless the module gave a run's own
    std::uint8_t* screen; // in_use->screen
    const graphics_backend* backend;
    bool active;
    std::uint8_t colour;
    char title[256];
};

bool headless_detect() {
    return true;
}
bool headless_open() {
    return true;
}
void headless_close() {}

} // namespace

const graphics_backend HEADLESS = {headless_detect, headless_open, headless_close, nullptr};

namespace {

framebuffer OWN_SCREEN;
graphics_state GRAPHICS = {&OWN_SCREEN, OWN_SCREEN.screen, &HEADLESS, false, 15, {}};

[[noreturn]] void not_initialized() {
    console_line("BGI Error: Graphics not initialized (use InitGraph)");
    console_exit(1);
}

void require_active() {
    if (!GRAPHICS.active) [[unlikely]] {
        not_initialized();
    }
}

// A 16-colour display keeps the low four bits of a colour number.
std::uint8_t colour_index(unsigned colour) {
    return static_cast<std::uint8_t>(colour & 15u);
}

void plot(int x, int y, std::uint8_t colour) {
    if (static_cast<unsigned>(x) < SCREEN_WIDTH && static_cast<unsigned>(y) < SCREEN_HEIGHT) {
        GRAPHICS.screen[y * SCREEN_WIDTH + x] = colour;
    }
}

void horizontal(int x1, int x2, int y, std::uint8_t colour) {
    if (x1 > x2) {
        std::swap(x1, x2);
    }
    for (int x = x1; x <= x2; ++x) {
        plot(x, y, colour);
    }
}

void vertical(int x, int y1, int y2, std::uint8_t colour) {
    if (y1 > y2) {
        std::swap(y1, y2);
    }
    for (int y = y1; y <= y2; ++y) {
        plot(x, y, colour);
    }
}

} // namespace

void use_graphics_backend(const graphics_backend& backend) {
    GRAPHICS.backend = &backend;
}

void DETECTGRAPH(std::int16_t& driver, std::int16_t& mode) {
    if (GRAPHICS.backend->detect()) {
        driver = VGA;
        mode = VGAHI;
    } else {
        driver = -2; // no display found
        mode = 0;
    }
}

void INITGRAPH(std::int16_t& driver, std::int16_t& mode, std::string_view /*path*/) {
    if (GRAPHICS.active) {
        return;
    }
    if (driver != VGA || mode != VGAHI || !GRAPHICS.backend->open()) {
        driver = -3; // the display could not be opened
        return;
    }
    std::memset(GRAPHICS.screen, 0, sizeof(framebuffer::screen));
    GRAPHICS.colour = 15;
    GRAPHICS.active = true;
    if (GRAPHICS.title[0] != '\0' && GRAPHICS.backend->title != nullptr) {
        GRAPHICS.backend->title(GRAPHICS.title);
    }
}

void CLEARDEVICE() {
    require_active();
    std::memset(GRAPHICS.screen, 0, sizeof(framebuffer::screen));
}

void set_title(std::string_view utf8) {
    const std::size_t size = std::min(utf8.size(), sizeof GRAPHICS.title - 1);
    std::memcpy(GRAPHICS.title, utf8.data(), size);
    GRAPHICS.title[size] = '\0';
    if (GRAPHICS.active && GRAPHICS.backend->title != nullptr) {
        GRAPHICS.backend->title(GRAPHICS.title);
    }
}

void SETCOLOR(std::uint16_t colour) {
    require_active();
    GRAPHICS.colour = colour_index(colour);
}

void RECTANGLE(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2) {
    require_active();
    const std::uint8_t c = GRAPHICS.colour;
    horizontal(x1, x2, y1, c);
    vertical(x2, y1, y2, c);
    horizontal(x1, x2, y2, c);
    vertical(x1, y1, y2, c);
}

void OUTTEXTXY(std::int16_t x, std::int16_t y, std::string_view text) {
    require_active();
    const std::uint8_t c = GRAPHICS.colour;
    int left = x;
    for (const char ch : text) {
        const std::uint8_t(&glyph)[8] = FONT8X8[static_cast<unsigned char>(ch)];
        for (int row = 0; row < 8; ++row) {
            for (int col = 0; col < 8; ++col) {
                if (glyph[row] & (0x80u >> col)) {
                    plot(left + col, y + row, c);
                }
            }
        }
        left += 8;
    }
}

void PUTPIXEL(std::int16_t x, std::int16_t y, std::uint16_t colour) {
    require_active();
    plot(x, y, colour_index(colour));
}

// Where a paint of (x, y) lands: its pixel, or the spare byte when it is off the screen.
int paint_index(int x, int y) {
    const bool inside =
        (static_cast<unsigned>(x) < SCREEN_WIDTH) & (static_cast<unsigned>(y) < SCREEN_HEIGHT);
    return inside ? y * SCREEN_WIDTH + x : SCREEN_WIDTH * SCREEN_HEIGHT;
}

// Integer work alone, so both builds paint the same; the AVX2 one places a batch's paints
// eight at a time (about a third less time a paint than the baseline).
#if defined(__x86_64__) && defined(__gnu_linux__)
[[gnu::target_clones("avx2", "default")]]
#endif
void put_pixel_moves(const int* from_x, const int* from_y, const int* to_x, const int* to_y,
                     const std::uint8_t* colour, int count) {
    require_active();
    // Where every paint lands is worked out first, side by side; then the paints are made one
    // after the other, in order, with nothing left to test.
    constexpr int CHUNK = 64;
    int from[CHUNK], to[CHUNK];
    for (int first = 0; first < count; first += CHUNK) {
        const int n = count - first < CHUNK ? count - first : CHUNK;
        for (int i = 0; i < n; ++i) {
            from[i] = paint_index(from_x[first + i], from_y[first + i]);
            to[i] = paint_index(to_x[first + i], to_y[first + i]);
        }
        // Read once: a byte stored through the pointer could be the pointer, to the compiler.
        std::uint8_t* const screen = GRAPHICS.screen;
        for (int i = 0; i < n; ++i) {
            screen[from[i]] = 0;
            screen[to[i]] = colour_index(colour[first + i]);
        }
    }
}

void CIRCLE(std::int16_t x, std::int16_t y, std::uint16_t radius) {
    require_active();
    const std::uint8_t c = GRAPHICS.colour;
    // Midpoint circle over one octant, mirrored eight ways. Square pixels, so the outline
    // reaches as far across as down; the centre itself is never painted.
    int dx = radius;
    int dy = 0;
    int err = 1 - dx;
    while (dx >= dy && dx > 0) {
        const int points[8][2] = {{dx, dy},   {dy, dx},   {-dy, dx}, {-dx, dy},
                                  {-dx, -dy}, {-dy, -dx}, {dy, -dx}, {dx, -dy}};
        for (const auto& p : points) {
            plot(x + p[0], y + p[1], c);
        }
        ++dy;
        if (err < 0) {
            err += 2 * dy + 1;
        } else {
            --dx;
            err += 2 * (dy - dx) + 1;
        }
    }
}

void CLOSEGRAPH() {
    if (!GRAPHICS.active) {
        return;
    }
    GRAPHICS.backend->close();
    GRAPHICS.active = false;
}

std::uint8_t GETPIXEL(int x, int y) {
    if (static_cast<unsigned>(x) < SCREEN_WIDTH && static_cast<unsigned>(y) < SCREEN_HEIGHT) {
        return GRAPHICS.screen[y * SCREEN_WIDTH + x];
    }
    return 0;
}

const std::uint8_t* framebuffer_rows() {
    return GRAPHICS.screen;
}

framebuffer* use_framebuffer(framebuffer* next) {
    framebuffer* const before = GRAPHICS.in_use == &OWN_SCREEN ? nullptr : GRAPHICS.in_use;
    GRAPHICS.in_use = next == nullptr ? &OWN_SCREEN : next;
    GRAPHICS.screen = GRAPHICS.in_use->screen;
    return before;
}

bool graphics_active() {
    return GRAPHICS.active;
}

} // namespace flyswarm
