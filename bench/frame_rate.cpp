// SPDX-License-Identifier: MIT
// Frames per second of the whole run, 499 flies, on the framebuffer alone and in the window,
// one after the other in one process so the two figures are comparable; and in the window, the
// cost of the present: the slowest keyboard test of each 1/60 s, the one that sends the
// picture (with the event read of that millisecond).
//   frame_rate [seconds [JSON file]]     the window part needs a display, else it is skipped
#include "display/experiment.hpp"
#include "display/setup.hpp"
#include "model/model.hpp"
#include "platform/clock.hpp"
#include "platform/graphics.hpp"
#include "platform/keyboard.hpp"
#include "platform/window.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <signal.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace flyswarm {
namespace {

std::uint64_t deadline_ns;

// Ends the headless run when its time is up; the window's own poll does this for the window.
void stop_at_deadline() {
    if (monotonic_ns() >= deadline_ns) {
        key_arrived(false);
    }
}

struct figures {
    double fps = 0;
    double present_median_us = 0;
    double present_max_us = 0;
    long presents = 0;
};

figures run_for(double seconds, const graphics_backend& backend, const char* name) {
    figures out;
    use_graphics_backend(backend);
    keyboard_reset();
    if (!backend.detect()) {
        std::printf("%-10s no display, skipped\n", name);
        return out;
    }
    RANDOMSEED(2026);
    INPUTVARIABLES();
    PIXNUMBER = 499;
    draw_setup();
    if (&backend == &HEADLESS) {
        set_key_source(stop_at_deadline);
    }
    INITDIRECTIONS();
    INITPIXELS();
    // Each keyboard test's start and length, kept for the present figures; reserved before the
    // run so that keeping them costs no allocation in it.
    struct test_time {
        std::uint64_t at, ns;
    };
    std::vector<test_time> tests;
    tests.reserve(static_cast<std::size_t>(seconds * 200'000));
    const std::uint64_t start = monotonic_ns();
    deadline_ns = start + static_cast<std::uint64_t>(seconds * 1e9);
    // In the window the end comes as SIGTERM, which our handler turns into the end of the run.
    if (&backend == &WINDOW) {
        alarm(static_cast<unsigned>(seconds));
    }
    long frames = 0;
    std::uint64_t in_keyboard_test = 0;
    bool done = false;
    while (!done) {
        draw_frame();
        ++frames;
        const std::uint64_t before = monotonic_ns();
        done = KEYPRESSED();
        const std::uint64_t took = monotonic_ns() - before;
        in_keyboard_test += took;
        if (tests.size() < tests.capacity()) {
            tests.push_back({before - start, took});
        }
    }
    const double elapsed = static_cast<double>(monotonic_ns() - start) / 1e9;
    CLOSEGRAPH();
    out.fps = static_cast<double>(frames) / elapsed;
    std::printf("%-10s %8ld frames in %.2f s: %9.0f frames/s, %7.2f us a frame, %4.1f %% of the "
                "time in the keyboard test\n",
                name, frames, elapsed, out.fps, 1e6 / out.fps,
                100.0 * static_cast<double>(in_keyboard_test) / (elapsed * 1e9));
    if (&backend == &WINDOW && !tests.empty()) {
        std::vector<double> slowest;
        std::uint64_t slot = 0, worst = 0;
        for (const test_time& t : tests) {
            const std::uint64_t s = t.at / 16'666'667;
            if (s != slot) {
                slowest.push_back(static_cast<double>(worst) / 1e3);
                slot = s;
                worst = 0;
            }
            worst = std::max(worst, t.ns);
        }
        std::sort(slowest.begin(), slowest.end());
        if (!slowest.empty()) {
            out.presents = static_cast<long>(slowest.size());
            out.present_median_us = slowest[slowest.size() / 2];
            out.present_max_us = slowest.back();
            std::printf("%-10s present: median %.0f us, max %.0f us over %ld sixtieths of a "
                        "second\n",
                        name, out.present_median_us, out.present_max_us, out.presents);
        }
    }
    return out;
}

} // namespace
} // namespace flyswarm

int main(int argc, char** argv) {
    using namespace flyswarm;
    const double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
    if (!(seconds >= 1 && seconds <= 60) || argc > 3) {
        std::fprintf(stderr, "usage: frame_rate [seconds, 1 ... 60 [JSON file]]\n");
        return 2;
    }
    install_signal_handlers();
    signal(SIGALRM, [](int) { raise(SIGTERM); });
    const figures headless = run_for(seconds, HEADLESS, "headless");
    const figures window = run_for(seconds, WINDOW, "window");
    const double ratio = headless.fps > 0 && window.fps > 0 ? window.fps / headless.fps : 0;
    if (ratio > 0) {
        std::printf("window / headless: %.3f\n", ratio);
    }
    if (argc > 2) {
        // Written whole to a temporary name first, so a failed run leaves no half a file.
        const std::string path = argv[2];
        const std::string part = path + ".part";
        std::FILE* f = std::fopen(part.c_str(), "w");
        if (f == nullptr) {
            std::fprintf(stderr, "frame_rate: cannot write %s\n", part.c_str());
            return 1;
        }
        std::fprintf(f,
                     "{\n  \"seconds\": %g,\n  \"headless_frames_per_second\": %.1f,\n"
                     "  \"window_frames_per_second\": %.1f,\n  \"window_over_headless\": %.4f,\n"
                     "  \"present_median_us\": %.1f,\n  \"present_max_us\": %.1f,\n"
                     "  \"presents\": %ld\n}\n",
                     seconds, headless.fps, window.fps, ratio, window.present_median_us,
                     window.present_max_us, window.presents);
        if (std::fclose(f) != 0 || std::rename(part.c_str(), path.c_str()) != 0) {
            std::fprintf(stderr, "frame_rate: cannot write %s\n", path.c_str());
            std::remove(part.c_str());
            return 1;
        }
    }
    return 0;
}
