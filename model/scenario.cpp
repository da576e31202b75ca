// SPDX-License-Identifier: MIT
// The scenario: ten draws, each stored at once, in the order that fixes a run from its seed.
#include "model/scenario.hpp"

#include "model/random.hpp"
#include "model/world.hpp"

namespace flyswarm {

namespace {
// k / 10 for k in 1 ... 9, as the real nearest to it.
double tenths(int k) {
    return static_cast<double>(k) / 10.0;
}
} // namespace

void INPUTVARIABLES() {
    BEGINX = narrow<std::int16_t>(RANDOMINT(MAX_POINT_X) + 1, "BEGINX");
    BEGINY = narrow<std::int16_t>(RANDOMINT(MAX_POINT_Y) + 1, "BEGINY");
    SHITX = narrow<std::int16_t>(RANDOMINT(MAX_POINT_X) + 1, "SHITX");
    SHITY = narrow<std::int16_t>(RANDOMINT(MAX_POINT_Y) + 1, "SHITY");
    ENEMYX = narrow<std::int16_t>(RANDOMINT(MAX_POINT_X) + 1, "ENEMYX");
    ENEMYY = narrow<std::int16_t>(RANDOMINT(MAX_POINT_Y) + 1, "ENEMYY");
    PIXNUMBER = narrow<std::int16_t>(RANDOMINT(MAX_FLIES) + 1, "PIXNUMBER");
    SENS = narrow<std::int16_t>(RANDOMINT(MAX_SENS) + 1, "SENS");
    HUNGRY = tenths(RANDOMINT(MAX_TENTHS) + 1);
    FEAR = tenths(RANDOMINT(MAX_TENTHS) + 1);
}

} // namespace flyswarm
