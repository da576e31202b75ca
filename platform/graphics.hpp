// SPDX-License-Identifier: MIT
// Our graphics layer: one 640 x 480 framebuffer of colour indices 0 ... 15 and the operations
// the program draws through. Drawing touches only the framebuffer; a back end shows it.
#pragma once

#include <cstdint>
#include <string_view>

namespace flyswarm {

inline constexpr int SCREEN_WIDTH = 640;
inline constexpr int SCREEN_HEIGHT = 480;

// The standard 16-colour palette, as 8-bit red, green and blue.
inline constexpr std::uint8_t PALETTE[16][3] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF}};

// The driver and mode that DETECTGRAPH reports for a display that can show the picture.
inline constexpr std::int16_t VGA = 9;
inline constexpr std::int16_t VGAHI = 2;

// What shows the framebuffer. The program uses the window; tests, benchmarks and tools use
// HEADLESS (the default), the framebuffer with nothing behind it.
struct graphics_backend {
    bool (*detect)(); // can a display be opened here?
    bool (*open)();   // opens it; false leaves graphics inactive
    void (*close)();
    void (*title)(const char* utf8); // names the open display; nullptr where nothing shows it
};
extern const graphics_backend HEADLESS;

// Called by the platform's start-up (and by tests), before DETECTGRAPH.
void use_graphics_backend(const graphics_backend& backend);

// Called by GRINIT: writes VGA, VGAHI when the back end can open a display, a negative driver
// otherwise.
void DETECTGRAPH(std::int16_t& driver, std::int16_t& mode);

// Called by GRINIT: opens the display for VGA, VGAHI; the screen is then black and the drawing
// colour 15. The driver path is accepted and unused: no driver file is loaded. On any failure
// graphics stays inactive, and the driver is set negative.
void INITGRAPH(std::int16_t& driver, std::int16_t& mode, std::string_view path);

// The drawing operations. While graphics is inactive each writes the one error line to standard
// output and ends the program with status 1. Everything is clipped to the screen.
void SETCOLOR(std::uint16_t colour);
void RECTANGLE(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2);
void OUTTEXTXY(std::int16_t x, std::int16_t y, std::string_view text);
void PUTPIXEL(std::int16_t x, std::int16_t y, std::uint16_t colour);
void CIRCLE(std::int16_t x, std::int16_t y, std::uint16_t radius);

// Called by the frame loop once per batch of flies: for each i in order, the pixel
// (from_x[i], from_y[i]) is painted black and then (to_x[i], to_y[i]) in colour[i], each as
// PUTPIXEL paints it, with one test of the graphics state for the whole batch.
void put_pixel_moves(const int* from_x, const int* from_y, const int* to_x, const int* to_y,
                     const std::uint8_t* colour, int count);

// Called by the lab when it starts a run again: the whole screen black, as after INITGRAPH.
void CLEARDEVICE();

// Called by the experiment and the lab: the title of the window that shows the picture, in
// UTF-8, cut at 255 bytes. Kept for a display that opens later; never drawn in the picture.
void set_title(std::string_view utf8);

// Called once by the experiment at its end: closes the display. Does nothing while inactive.
// The framebuffer keeps the last picture for read-back.
void CLOSEGRAPH();

// The colour index at (x, y) of the framebuffer, 0 outside the screen. For tests and the
// window back end; works whether graphics is active or not.
std::uint8_t GETPIXEL(int x, int y);

// The framebuffer row after row, for the window back end to present.
const std::uint8_t* framebuffer_rows();

// A picture to draw to: SCREEN_WIDTH * SCREEN_HEIGHT colour indices row after row, and one byte
// more that takes the paints clipped off the screen.
struct framebuffer {
    std::uint8_t screen[SCREEN_HEIGHT * SCREEN_WIDTH + 1];
};

// For the Python module, whose runs each keep a picture of their own: from now on everything is
// drawn to and read from `next` (nullptr: the layer's own). Returns the one in use before.
framebuffer* use_framebuffer(framebuffer* next);

bool graphics_active();

} // namespace flyswarm
