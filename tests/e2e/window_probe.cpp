// SPDX-License-Identifier: MIT
// The window back end with a framebuffer the end-to-end tests can compare with: runs a seeded
// scenario in the real window for a number of frames, lets the window catch up, writes the
// framebuffer as a binary PGM of colour indices (640 x 480, maxval 15) to the file given, says
// "ready" on standard output and waits for a key.
//
//   window_probe SEED FRAMES PICTURE.pgm
//
// A bad argument gets a message on standard error and status 2.
#include "display/experiment.hpp"
#include "display/setup.hpp"
#include "model/model.hpp"
#include "platform/clock.hpp"
#include "platform/graphics.hpp"
#include "platform/keyboard.hpp"
#include "platform/window.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

using namespace flyswarm;

long number(const char* text) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (*text == '\0' || *end != '\0' || value < 0) {
        std::fprintf(stderr, "window_probe: '%s' is not a whole number\n", text);
        std::exit(2);
    }
    return value;
}

bool write_picture(const char* path) {
    std::FILE* out = std::fopen(path, "wb");
    if (out == nullptr) {
        return false;
    }
    std::fprintf(out, "P5\n%d %d\n15\n", SCREEN_WIDTH, SCREEN_HEIGHT);
    std::fwrite(framebuffer_rows(), 1, SCREEN_WIDTH * SCREEN_HEIGHT, out);
    return std::fclose(out) == 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: window_probe SEED FRAMES PICTURE.pgm\n");
        return 2;
    }
    const long frames = number(argv[2]);
    use_graphics_backend(WINDOW);
    RANDOMSEED(static_cast<std::uint64_t>(number(argv[1])));
    INPUTVARIABLES();
    draw_setup();
    if (!graphics_active()) {
        return 1;
    }
    INITDIRECTIONS();
    INITPIXELS();
    for (long frame = 0; frame < frames; ++frame) {
        draw_frame();
        KEYPRESSED();
    }
    // The window shows what changed at its next present; nothing changes any more.
    const std::uint64_t until = monotonic_ns() + 300'000'000;
    while (monotonic_ns() < until) {
        KEYPRESSED();
        usleep(1000);
    }
    if (!write_picture(argv[3])) {
        std::fprintf(stderr, "window_probe: cannot write %s\n", argv[3]);
        return 2;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    while (!KEYPRESSED()) {
        usleep(1000);
    }
    CLOSEGRAPH();
    return 0;
}
