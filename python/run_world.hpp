// SPDX-License-Identifier: MIT
// What a run of the module owns between two calls: everything of the one model that a frame
// reads or changes. Each call puts its run's world in place, steps, and takes it back, so that
// any number of runs live side by side, each the same as a run of its own.
#pragma once

#include "model/model.hpp"
#include "platform/graphics.hpp"

#include <array>
#include <cstdint>
#include <memory>

namespace flyswarm {

struct run_world {
    std::array<PIXOBJECT, 1000> flies; // PIXELS[1] ... PIXELS[PIXNUMBER] in flies[0 ...]
    std::array<DIRECTION, 8> directions;
    std::int16_t begin_x, begin_y, dung_x, dung_y, eater_x, eater_y, flies_number, smell;
    double hunger, fear;
    generator random;
    std::unique_ptr<framebuffer> picture; // drawn to in place: only a pointer moves
};

// The model's world into `world`, and the layer's own picture drawn to again.
void world_take(run_world& world);

// `world` in place of the model's, drawn to its own picture.
void world_put(const run_world& world);

} // namespace flyswarm
