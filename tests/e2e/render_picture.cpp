// SPDX-License-Identifier: MIT
// Expected pictures for the end-to-end tests, drawn headless through the same graphics layer
// the program draws through, and written to standard output as a binary PGM of colour indices
// (640 x 480, maxval 15).
//
//   render_picture setup BEGINX BEGINY SHITX SHITY ENEMYX ENEMYY PIXNUMBER SENS HUNGRY FEAR
//       the still picture of that scenario, as the program draws it before the first frame
//   render_picture text COLOUR X Y TEXT [COLOUR X Y TEXT ...]
//       a black picture with each TEXT (its bytes as they are, code page 866) drawn at (X, Y)
//
// A bad argument gets a message on standard error and status 2; nothing is written then.
#include "display/setup.hpp"
#include "model/model.hpp"
#include "platform/graphics.hpp"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

namespace {

using namespace flyswarm;

constexpr const char* USAGE =
    "usage: render_picture setup BEGINX BEGINY SHITX SHITY ENEMYX ENEMYY PIXNUMBER SENS HUNGRY "
    "FEAR\n"
    "       render_picture text COLOUR X Y TEXT [COLOUR X Y TEXT ...]\n";

[[noreturn]] void bad_usage(const std::string& message) {
    std::fprintf(stderr, "render_picture: %s\n%s", message.c_str(), USAGE);
    std::exit(2);
}

long whole_number(const char* name, const char* text, long low, long high) {
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (*text == '\0' || *end != '\0' || errno == ERANGE || value < low || value > high) {
        bad_usage(std::string(name) + " must be a whole number in " + std::to_string(low) +
                  " ... " + std::to_string(high) + ", not '" + text + "'");
    }
    return value;
}

std::int16_t short_number(const char* name, const char* text) {
    return static_cast<std::int16_t>(whole_number(name, text,
                                                  std::numeric_limits<std::int16_t>::min(),
                                                  std::numeric_limits<std::int16_t>::max()));
}

double real_number(const char* name, const char* text) {
    errno = 0;
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    if (*text == '\0' || *end != '\0' || errno == ERANGE || !std::isfinite(value)) {
        bad_usage(std::string(name) + " must be a finite number, not '" + text + "'");
    }
    return value;
}

void write_picture() {
    std::string out =
        "P5\n" + std::to_string(SCREEN_WIDTH) + " " + std::to_string(SCREEN_HEIGHT) + "\n15\n";
    out.reserve(out.size() + SCREEN_WIDTH * SCREEN_HEIGHT);
    for (int y = 0; y < SCREEN_HEIGHT; ++y) {
        for (int x = 0; x < SCREEN_WIDTH; ++x) {
            out.push_back(static_cast<char>(GETPIXEL(x, y)));
        }
    }
    if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size() || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "render_picture: cannot write the picture: %s\n",
                     std::strerror(errno));
        std::exit(1);
    }
}

void render_setup(int count, char** args) {
    if (count != 10) {
        bad_usage("setup takes 10 scenario values, got " + std::to_string(count));
    }
    BEGINX = short_number("BEGINX", args[0]);
    BEGINY = short_number("BEGINY", args[1]);
    SHITX = short_number("SHITX", args[2]);
    SHITY = short_number("SHITY", args[3]);
    ENEMYX = short_number("ENEMYX", args[4]);
    ENEMYY = short_number("ENEMYY", args[5]);
    PIXNUMBER = short_number("PIXNUMBER", args[6]);
    SENS = short_number("SENS", args[7]);
    HUNGRY = real_number("HUNGRY", args[8]);
    FEAR = real_number("FEAR", args[9]);
    draw_setup();
    write_picture();
    CLOSEGRAPH();
}

void render_text(int count, char** args) {
    if (count == 0 || count % 4 != 0) {
        bad_usage("text takes groups of COLOUR X Y TEXT, got " + std::to_string(count) +
                  " argument(s)");
    }
    // Everything is checked before anything is drawn.
    for (int i = 0; i < count; i += 4) {
        whole_number("COLOUR", args[i], 0, 15);
        short_number("X", args[i + 1]);
        short_number("Y", args[i + 2]);
    }
    GRINIT();
    for (int i = 0; i < count; i += 4) {
        SETCOLOR(static_cast<std::uint16_t>(whole_number("COLOUR", args[i], 0, 15)));
        OUTTEXTXY(short_number("X", args[i + 1]), short_number("Y", args[i + 2]),
                  std::string_view(args[i + 3]));
    }
    write_picture();
    CLOSEGRAPH();
}

} // namespace

int main(int argc, char** argv) {
    use_graphics_backend(HEADLESS);
    if (argc < 2) {
        bad_usage("say what to render: setup or text");
    }
    const std::string_view mode = argv[1];
    if (mode == "setup") {
        render_setup(argc - 2, argv + 2);
    } else if (mode == "text") {
        render_text(argc - 2, argv + 2);
    } else {
        bad_usage("unknown mode '" + std::string(mode) + "'");
    }
    return 0;
}
