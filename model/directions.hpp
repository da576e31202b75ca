// SPDX-License-Identifier: MIT
// The eight one-pixel steps, numbered 1 ... 8 clockwise from up-and-right, and the lookup from
// a pair of signs to a direction number. SIGN and XYTONUM run three times in every step of
// every fly, so they live here, inline.
#pragma once

#include "model/checks.hpp"
#include "model/random.hpp"

#include <array>
#include <cstdint>

namespace flyswarm {

// The one table of steps, STEPS[n - 1] = {X, Y} of direction n. Screen y grows downward, so 1
// is up and to the right and the numbers run clockwise.
inline constexpr std::int8_t STEPS[8][2] = {{+1, -1}, {+1, 0}, {+1, +1}, {0, +1},
                                            {-1, +1}, {-1, 0}, {-1, -1}, {0, -1}};

// Called once per run by the experiment, before the flies are placed: writes X and Y of the
// eight directions from STEPS and leaves their weights alone.
void INITDIRECTIONS();

// -1, 0 or +1; 0 only for an exact zero (negative zero included).
inline std::int8_t SIGN(double N) {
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

namespace detail {

// The direction number of each pair (I, J) of -1, 0, +1, at [J + 1][I + 1]; 0 for the pair no
// step has. Built from STEPS, so the lookup cannot disagree with the table the flies move by.
inline constexpr std::array<std::array<std::uint8_t, 3>, 3> SIGN_PAIRS = [] {
    std::array<std::array<std::uint8_t, 3>, 3> grid{};
    for (int n = 1; n <= 8; ++n) {
        grid[static_cast<std::size_t>(STEPS[n - 1][1] + 1)]
            [static_cast<std::size_t>(STEPS[n - 1][0] + 1)] = static_cast<std::uint8_t>(n);
    }
    return grid;
}();

} // namespace detail

// The direction whose step is (I, J); for a pair that no step has, such as (0, 0), a direction
// drawn at random with RANDOMINT(8), the only draw this function takes. Requires INITDIRECTIONS,
// whose table is STEPS.
inline std::uint8_t XYTONUM(std::int8_t I, std::int8_t J) {
    const auto column = static_cast<unsigned>(I + 1);
    const auto row = static_cast<unsigned>(J + 1);
    if (column < 3 && row < 3) {
        const std::uint8_t n = detail::SIGN_PAIRS[row][column];
        if (n != 0) {
            return n;
        }
    }
    return narrow<std::uint8_t>(RANDOMINT(8) + 1, "XYTONUM direction");
}

} // namespace flyswarm
