// The frame loop. Each fly erases its pixel, steps and draws itself again; after the last fly
// the dung circle is drawn again and the keyboard is tested. Nothing paces the frames, nothing
// is cleared, and the keyboard test is the only place where the window gets to show them.
#include "display/experiment.hpp"

#include "display/setup.hpp"
#include "display/title.hpp"
#include "model/model.hpp"
#include "platform/graphics.hpp"
#include "platform/keyboard.hpp"

namespace flyswarm {

void draw_frame() {
    const int number = PIXNUMBER;
    for (int I = 1; I <= number; ++I) {
        PIXOBJECT& fly = PIXELS[I];
        PUTPIXEL(fly.X, fly.Y, 0);
        PIXSTEP(fly);
        PUTPIXEL(fly.X, fly.Y, narrow<std::uint16_t>(fly.COLOR, "fly COLOR"));
    }
    SETCOLOR(SHITCOLOR);
    CIRCLE(SHITX, SHITY, SHITRAD);
}

void begin_experiment() {
    draw_setup();
    INITDIRECTIONS();
    INITPIXELS();
}

void SHITEXPERIMENT() {
    begin_experiment();
    std::uint64_t frames = 0;
    show_run_title(frames);
    // The keyboard is tested only after a whole frame: at least one frame always runs.
    do {
        draw_frame();
        show_run_title(++frames);
    } while (!KEYPRESSED());
    CLOSEGRAPH();
}

} // namespace flyswarm
