#include "model/steering.hpp"

#include "model/directions.hpp"
#include "model/random.hpp"

#include <cmath>

namespace flyswarm {

namespace {

// Both distances and both weights go through these same operations, so equal factors at equal
// distances give bit-identical weights and opposite terms cancel to an exact zero.
double distance(double tx, double ty, double I, double J) {
    return std::sqrt((tx - I) * (tx - I) + (ty - J) * (ty - J));
}

// The weight falls with the square root of the distance. Coordinates are integers, so a
// distance is 0 or at least 1.
double target_weight(double factor, double dis) {
    return dis != 0 ? (0.875 * factor) / std::sqrt(dis) : 0.0;
}

} // namespace

double DISTANCESHIT(double I, double J) {
    return distance(SHITX, SHITY, I, J);
}

double DISTANCEENEMY(double I, double J) {
    return distance(ENEMYX, ENEMYY, I, J);
}

std::uint8_t PIXDIRECT() {
    // R is taken down by each weight in turn, and the smallest k whose remainder lies at or
    // below VER[k] wins; 8 takes what is left. All seven remainders are formed first and the
    // choice is made backwards, so the compiler can select without a branch: the early exit
    // mispredicts about once a step.
    double remainder[8];
    remainder[1] = RANDOMREAL();
    for (int k = 2; k <= 7; ++k) {
        remainder[k] = remainder[k - 1] - DIRECTIONS[k - 1].VER;
    }
    std::uint8_t NUM = 8;
    for (int k = 7; k >= 1; --k) {
        NUM = remainder[k] <= DIRECTIONS[k].VER ? static_cast<std::uint8_t>(k) : NUM;
    }
    return NUM;
}

void PIXSTEP(PIXOBJECT& fly) {
    const int X = fly.X;
    const int Y = fly.Y;

    // Attraction toward the dung.
    const std::uint8_t NUMSHIT = XYTONUM(SIGN(SHITX - X), SIGN(SHITY - Y));
    double DIS = DISTANCESHIT(X, Y);
    DIRECTIONS[NUMSHIT].VER = target_weight(HUNGRY, DIS);

    // Repulsion from the fly-eater. When both point the same way this store replaces the
    // attraction weight, and the repulsion counts twice below.
    const std::uint8_t NUMENEMY = XYTONUM(SIGN(X - ENEMYX), SIGN(Y - ENEMYY));
    DIS = DISTANCEENEMY(X, Y);
    DIRECTIONS[NUMENEMY].VER = target_weight(FEAR, DIS);

    // The sum of the two terms, read back from the table.
    const DIRECTION& toward = DIRECTIONS[NUMSHIT];
    const DIRECTION& away = DIRECTIONS[NUMENEMY];
    const double cx = toward.X * toward.VER + away.X * away.VER;
    const double cy = toward.Y * toward.VER + away.Y * away.VER;

    // The favoured direction gets the length of the sum over the base of 1/8; the other seven
    // share the rest, negative when the favoured weight exceeds 1.
    std::uint8_t NUM = XYTONUM(SIGN(cx), SIGN(cy));
    DIRECTIONS[NUM].VER = std::sqrt(cx * cx + cy * cy) + 0.125;
    const double rest = (1 - DIRECTIONS[NUM].VER) / 7;
    for (int k = 1; k <= 8; ++k) {
        if (k != NUM) {
            DIRECTIONS[k].VER = rest;
        }
    }

    NUM = PIXDIRECT();

    // Each axis turns back by itself when the step would reach the border line.
    const int dx = DIRECTIONS[NUM].X;
    const int dy = DIRECTIONS[NUM].Y;
    fly.X = narrow<std::int16_t>(MINX < X + dx && X + dx < MAXX ? X + dx : X - dx, "fly X");
    fly.Y = narrow<std::int16_t>(MINY < Y + dy && Y + dy < MAXY ? Y + dy : Y - dy, "fly Y");
}

} // namespace flyswarm
