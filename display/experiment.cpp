// SPDX-License-Identifier: MIT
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
    // The flies step a batch at a time, so that their arithmetic runs side by side. A step reads
    // no pixel and a paint changes no fly, so painting each fly's old and new pixel in index
    // order after its batch gives the same picture as painting around each step.
    batch_moves moves;
    std::uint8_t colours[STEP_BATCH];
    for (int first = 1; first <= number; first += STEP_BATCH) {
        const int count = number - first + 1 < STEP_BATCH ? number - first + 1 : STEP_BATCH;
        PIXOBJECT* const flies = &PIXELS[first];
        static_cast<void>(PIXELS[first + count - 1]); // the last index of the batch, checked
        step_flies(flies, count, &moves);
        // PUTPIXEL's colour is 16 bits wide, of which the screen keeps the low four. The batch
        // is checked all at once, which runs side by side, and the first fly out of range named.
        int lowest = flies[0].COLOR;
        for (int f = 0; f < count; ++f) {
            lowest = lowest < flies[f].COLOR ? lowest : flies[f].COLOR;
            colours[f] = static_cast<std::uint8_t>(flies[f].COLOR & 15);
        }
        if (lowest < 0) [[unlikely]] {
            for (int f = 0; f < count; ++f) {
                narrow<std::uint16_t>(flies[f].COLOR, "fly COLOR");
            }
        }
        put_pixel_moves(moves.from_x, moves.from_y, moves.to_x, moves.to_y, colours, count);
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
