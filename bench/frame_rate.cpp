// Frames per second of the whole run, 499 flies, on the framebuffer alone and in the window,
// one after the other in one process so the two figures are comparable.
//   frame_rate [seconds]      the window part needs a display (DISPLAY), else it is skipped
#include "display/experiment.hpp"
#include "display/setup.hpp"
#include "model/model.hpp"
#include "platform/clock.hpp"
#include "platform/graphics.hpp"
#include "platform/keyboard.hpp"
#include "platform/window.hpp"

#include <cstdio>
#include <cstdlib>
#include <signal.h>
#include <unistd.h>

namespace flyswarm {
namespace {

std::uint64_t deadline_ns;

// Ends the headless run when its time is up; the window's own poll does this for the window.
void stop_at_deadline() {
    if (monotonic_ns() >= deadline_ns) {
        key_arrived(false);
    }
}

double run_for(double seconds, const graphics_backend& backend, const char* name) {
    use_graphics_backend(backend);
    keyboard_reset();
    RANDOMSEED(2026);
    INPUTVARIABLES();
    PIXNUMBER = 499;
    draw_setup();
    if (!graphics_active()) {
        std::printf("%-10s no display, skipped\n", name);
        return 0;
    }
    if (&backend == &HEADLESS) {
        set_key_source(stop_at_deadline);
    }
    INITDIRECTIONS();
    INITPIXELS();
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
        in_keyboard_test += monotonic_ns() - before;
    }
    const double elapsed = static_cast<double>(monotonic_ns() - start) / 1e9;
    CLOSEGRAPH();
    const double fps = static_cast<double>(frames) / elapsed;
    std::printf("%-10s %8ld frames in %.2f s: %9.0f frames/s, %7.2f us a frame, %4.1f %% of the "
                "time in the keyboard test\n",
                name, frames, elapsed, fps, 1e6 / fps,
                100.0 * static_cast<double>(in_keyboard_test) / (elapsed * 1e9));
    return fps;
}

} // namespace
} // namespace flyswarm

int main(int argc, char** argv) {
    using namespace flyswarm;
    const double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
    if (!(seconds >= 1 && seconds <= 60)) {
        std::fprintf(stderr, "usage: frame_rate [seconds, 1 ... 60]\n");
        return 2;
    }
    install_signal_handlers();
    signal(SIGALRM, [](int) { raise(SIGTERM); });
    const double headless = run_for(seconds, HEADLESS, "headless");
    const double window = run_for(seconds, WINDOW, "window");
    if (headless > 0 && window > 0) {
        std::printf("window / headless: %.3f\n", window / headless);
    }
    return 0;
}
