// SPDX-License-Identifier: MIT
// The plain step: the rules in their own order, with no batching, no lookup grid and no
// selects, so that it shares no arithmetic with the model's step beyond the generator.
#include "tests/reference/plain_step.hpp"

#include "model/directions.hpp"
#include "model/random.hpp"
#include "model/steering.hpp"
#include "platform/graphics.hpp"

#include <cmath>

namespace flyswarm {

namespace {

// Moves a fly by weighing a pull towards the dung against a push away from the fly-eater, then
// drawing one of eight directions. The weights live in the shared DIRECTIONS table and are
// overwritten for each fly, so every step must finish before the next begins. The order of draws
// matters too, since plain_direction may use the generator before plain_draw does.
double plain_distance(double tx, double ty, double I, double J) {
    return std::sqrt((tx - I) * (tx - I) + (ty - J) * (ty - J));
}

// The direction whose step is (I, J), searched in the table; drawn when none has it.
std::uint8_t plain_direction(std::int8_t I, std::int8_t J) {
    for (int N = 1; N <= 8; ++N) {
        if (DIRECTIONS[N].X == I && DIRECTIONS[N].Y == J) {
            return static_cast<std::uint8_t>(N);
        }
    }
    return static_cast<std::uint8_t>(RANDOMINT(8) + 1);
}

// Walks R down through the weights: with 0.3 first and 0.1 next, R = 0.35 leaves 0.05 and picks 2.
// Direction 8 takes whatever remains, so rounding cannot leave the draw without a result.
std::uint8_t plain_draw() {
    double R = RANDOMREAL();
    for (int k = 1; k <= 7; ++k) {
        if (R <= DIRECTIONS[k].VER) {
            return static_cast<std::uint8_t>(k);
        }
        R = R - DIRECTIONS[k].VER;
    }
    return 8;
}

} // namespace

void plain_step(PIXOBJECT& fly) {
    const int X = fly.X;
    const int Y = fly.Y;
    const std::uint8_t NUMSHIT = plain_direction(SIGN(SHITX - X), SIGN(SHITY - Y));
    double DIS = plain_distance(SHITX, SHITY, X, Y);
    // On the target itself the weight is 0, which avoids dividing by zero. At distance 100 with
    // HUNGRY 0.8 it is 0.7 / 10 = 0.07.
    DIRECTIONS[NUMSHIT].VER = DIS != 0 ? (0.875 * HUNGRY) / std::sqrt(DIS) : 0;
    const std::uint8_t NUMENEMY = plain_direction(SIGN(X - ENEMYX), SIGN(Y - ENEMYY));
    DIS = plain_distance(ENEMYX, ENEMYY, X, Y);
    DIRECTIONS[NUMENEMY].VER = DIS != 0 ? (0.875 * FEAR) / std::sqrt(DIS) : 0;
    // The weights are read back only now, so if both directions are the same entry, the fear
    // weight stands in both terms.
    const double cx = DIRECTIONS[NUMSHIT].X * DIRECTIONS[NUMSHIT].VER +
                      DIRECTIONS[NUMENEMY].X * DIRECTIONS[NUMENEMY].VER;
    const double cy = DIRECTIONS[NUMSHIT].Y * DIRECTIONS[NUMSHIT].VER +
                      DIRECTIONS[NUMENEMY].Y * DIRECTIONS[NUMENEMY].VER;
    std::uint8_t NUM = plain_direction(SIGN(cx), SIGN(cy));
    // The other seven share the rest equally, so the weights sum to 1; with no pull each is 0.125.
    DIRECTIONS[NUM].VER = std::sqrt(cx * cx + cy * cy) + 0.125;
    for (int k = 1; k <= 8; ++k) {
        if (k != NUM) {
            DIRECTIONS[k].VER = (1 - DIRECTIONS[NUM].VER) / 7;
        }
    }
    NUM = plain_draw();
    const int dx = DIRECTIONS[NUM].X;
    const int dy = DIRECTIONS[NUM].Y;
    // A step that would land on the border is reversed on that axis alone: from MAXX - 1, a dx of
    // 1 leads to MAXX - 2.
    fly.X = static_cast<std::int16_t>(MINX < X + dx && X + dx < MAXX ? X + dx : X - dx);
    fly.Y = static_cast<std::int16_t>(MINY < Y + dy && Y + dy < MAXY ? Y + dy : Y - dy);
}

void frame_stepping(void (*step)(PIXOBJECT&)) {
    const int number = PIXNUMBER;
    for (int I = 1; I <= number; ++I) {
        PIXOBJECT& fly = PIXELS[I];
        PUTPIXEL(fly.X, fly.Y, 0);
        step(fly);
        PUTPIXEL(fly.X, fly.Y, static_cast<std::uint16_t>(fly.COLOR));
    }
    SETCOLOR(SHITCOLOR);
    CIRCLE(SHITX, SHITY, SHITRAD);
}

void plain_frame() {
    frame_stepping(plain_step);
}

void pixstep_frame() {
    frame_stepping(PIXSTEP);
}

} // namespace flyswarm
