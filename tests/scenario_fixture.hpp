// SPDX-License-Identifier: MIT
// A scenario written out in full, for tests that draw or run a chosen one.
#pragma once

#include "model/model.hpp"

namespace flyswarm {

struct scenario {
    int beginx, beginy, shitx, shity, enemyx, enemyy, number, sens;
    double hungry, fear;
};

inline void set_scenario(const scenario& s) {
    BEGINX = static_cast<std::int16_t>(s.beginx);
    BEGINY = static_cast<std::int16_t>(s.beginy);
    SHITX = static_cast<std::int16_t>(s.shitx);
    SHITY = static_cast<std::int16_t>(s.shity);
    ENEMYX = static_cast<std::int16_t>(s.enemyx);
    ENEMYY = static_cast<std::int16_t>(s.enemyy);
    PIXNUMBER = static_cast<std::int16_t>(s.number);
    SENS = static_cast<std::int16_t>(s.sens);
    HUNGRY = s.hungry;
    FEAR = s.fear;
}

// The twelve pixels of a ring of radius 2, relative to its centre.
inline constexpr int RING[12][2] = {{2, 0},  {-2, 0},  {0, 2}, {0, -2}, {2, 1},  {2, -1},
                                    {-2, 1}, {-2, -1}, {1, 2}, {-1, 2}, {1, -2}, {-1, -2}};

} // namespace flyswarm
