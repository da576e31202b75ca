#include "model/directions.hpp"

#include "model/random.hpp"
#include "model/world.hpp"

namespace flyswarm {

void INITDIRECTIONS() {
    // Screen y grows downward, so 1 is up and to the right and the numbers run clockwise.
    constexpr std::int8_t steps[8][2] = {{+1, -1}, {+1, 0}, {+1, +1}, {0, +1},
                                         {-1, +1}, {-1, 0}, {-1, -1}, {0, -1}};
    for (int n = 1; n <= 8; ++n) {
        DIRECTIONS[n].X = steps[n - 1][0];
        DIRECTIONS[n].Y = steps[n - 1][1];
    }
}

std::int8_t SIGN(double N) {
    std::int8_t result = 0;
    if (N < 0) {
        result = -1;
    }
    if (N == 0) {
        result = 0;
    }
    if (N > 0) {
        result = +1;
    }
    return result;
}

std::uint8_t XYTONUM(std::int8_t I, std::int8_t J) {
    for (int n = 1; n <= 8; ++n) {
        if (DIRECTIONS[n].X == I && DIRECTIONS[n].Y == J) {
            return static_cast<std::uint8_t>(n);
        }
    }
    return narrow<std::uint8_t>(RANDOMINT(8) + 1, "XYTONUM direction");
}

} // namespace flyswarm
