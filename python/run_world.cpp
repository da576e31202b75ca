// SPDX-License-Identifier: MIT
#include "python/run_world.hpp"

#include <algorithm>

namespace flyswarm {

// Copies the model's globals into a run_world and back, field for field. A field handled in one
// function and not the other would not follow its run.
void world_take(run_world& world) {
    const int number = PIXNUMBER;
    // The count must stay within the array's 1000; entries past it keep what they held.
    std::copy_n(&PIXELS[1], number, world.flies.begin());
    std::copy_n(&DIRECTIONS[1], 8, world.directions.begin());
    world.begin_x = BEGINX;
    world.begin_y = BEGINY;
    world.dung_x = SHITX;
    world.dung_y = SHITY;
    world.eater_x = ENEMYX;
    world.eater_y = ENEMYY;
    world.flies_number = PIXNUMBER;
    world.smell = SENS;
    world.hunger = HUNGRY;
    world.fear = FEAR;
    world.random = RANDOM;
    use_framebuffer(nullptr);
}

void world_put(const run_world& world) {
    // The count comes from the world, since PIXNUMBER holds the previous count until it is set
    // below.
    std::copy_n(world.flies.begin(), world.flies_number, &PIXELS[1]);
    std::copy_n(world.directions.begin(), 8, &DIRECTIONS[1]);
    BEGINX = world.begin_x;
    BEGINY = world.begin_y;
    SHITX = world.dung_x;
    SHITY = world.dung_y;
    ENEMYX = world.eater_x;
    ENEMYY = world.eater_y;
    PIXNUMBER = world.flies_number;
    SENS = world.smell;
    HUNGRY = world.hunger;
    FEAR = world.fear;
    RANDOM = world.random;
    use_framebuffer(world.picture.get());
}

} // namespace flyswarm
