// SPDX-License-Identifier: MIT
// The old step's source compiled with its public functions renamed (old_...). Its headers are
// included first under their own names, so the renaming reaches only the functions it defines;
// its helpers live in an unnamed namespace of this file alone. Built with the model's flags.
#include "bench/old_step.hpp"

#include "display/setup.hpp"
#include "model/directions.hpp"
#include "model/model.hpp"
#include "model/random.hpp"
#include "platform/graphics.hpp"

#include <array>
#include <cmath>

#define DISTANCESHIT old_DISTANCESHIT
#define DISTANCEENEMY old_DISTANCEENEMY
#define PIXDIRECT old_PIXDIRECT
#define PIXSTEP old_PIXSTEP
#define step_flies old_step_flies
#define step_clone_name old_step_clone_name
#define step_clone_available old_step_clone_available
#define use_step_clone old_use_step_clone
#define current_step_clone old_current_step_clone
#define set_weights_hook old_set_weights_hook

namespace flyswarm {
double old_DISTANCESHIT(double I, double J);
double old_DISTANCEENEMY(double I, double J);
std::uint8_t old_PIXDIRECT();
void old_PIXSTEP(PIXOBJECT& fly);
const char* old_step_clone_name(step_clone clone);
bool old_step_clone_available(step_clone clone);
step_clone old_current_step_clone();
} // namespace flyswarm

#include "bench/old_step/steering_2dbcc35.inc"

#undef step_flies

namespace flyswarm {

void old_draw_frame() {
    const int number = PIXNUMBER;
    batch_moves moves;
    std::uint8_t colours[STEP_BATCH];
    for (int first = 1; first <= number; first += STEP_BATCH) {
        const int count = number - first + 1 < STEP_BATCH ? number - first + 1 : STEP_BATCH;
        PIXOBJECT* const flies = &PIXELS[first];
        static_cast<void>(PIXELS[first + count - 1]);
        old_step_flies(flies, count, &moves);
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

} // namespace flyswarm
