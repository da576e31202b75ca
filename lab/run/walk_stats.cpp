// SPDX-License-Identifier: MIT
// Numbers about the walk, read from PIXELS and the scenario after a frame. Squared integer
// distances decide "near" and "reached", so a fly exactly on the limit counts, with no rounding.
#include "lab/run/walk_stats.hpp"

#include "model/world.hpp"

#include <algorithm>
#include <cmath>

namespace flyswarm {

namespace {

int squared_distance(const PIXOBJECT& fly, int x, int y) {
    const int dx = fly.X - x;
    const int dy = fly.Y - y;
    return dx * dx + dy * dy;
}

} // namespace

void walk_start(walk_tracker& walk) {
    walk.reached_fly.fill(false);
    walk.reached = 0;
    walk_frame(walk);
}

void walk_frame(walk_tracker& walk) {
    const int number = PIXNUMBER;
    for (int i = 1; i <= number; ++i) {
        const auto index = static_cast<std::size_t>(i);
        if (!walk.reached_fly[index] &&
            squared_distance(PIXELS[i], SHITX, SHITY) <= REACH_DUNG * REACH_DUNG) {
            walk.reached_fly[index] = true;
            ++walk.reached;
        }
    }
}

walk_row walk_measure(walk_tracker& walk) {
    const int number = PIXNUMBER;
    walk_row row{0, 0.0, 0.0, 0.0, walk.reached};
    double sum_dung = 0.0;
    double sum_eater = 0.0;
    for (int i = 1; i <= number; ++i) {
        const PIXOBJECT& fly = PIXELS[i];
        const int dung = squared_distance(fly, SHITX, SHITY);
        if (dung <= NEAR_DUNG * NEAR_DUNG) {
            ++row.near_dung;
        }
        const double distance = std::sqrt(static_cast<double>(dung));
        walk.scratch[static_cast<std::size_t>(i - 1)] = distance;
        sum_dung += distance;
        sum_eater += std::sqrt(static_cast<double>(squared_distance(fly, ENEMYX, ENEMYY)));
    }
    if (number <= 0) {
        return row;
    }
    const auto count = static_cast<std::size_t>(number);
    row.mean_dung = sum_dung / number;
    row.mean_eater = sum_eater / number;
    double* first = walk.scratch.data();
    double* middle = first + count / 2;
    std::nth_element(first, middle, first + count);
    row.median_dung = *middle;
    if (count % 2 == 0) {
        // The lower middle value is the largest of those left below the upper one.
        row.median_dung = (*std::max_element(first, middle) + *middle) / 2.0;
    }
    return row;
}

} // namespace flyswarm
