// SPDX-License-Identifier: MIT
// The frame steps its flies a batch at a time. Run against the frame written fly by fly
// (erase, PIXSTEP, draw) from the same seed, it must leave the same framebuffer, positions,
// draw count and weights after every frame.
#include "display/experiment.hpp"
#include "display/setup.hpp"
#include "model/model.hpp"
#include "platform/graphics.hpp"
#include "scenario_fixture.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

namespace flyswarm {
namespace {

void frame_fly_by_fly() {
    const int number = PIXNUMBER;
    for (int I = 1; I <= number; ++I) {
        PIXOBJECT& fly = PIXELS[I];
        PUTPIXEL(fly.X, fly.Y, 0);
        PIXSTEP(fly);
        PUTPIXEL(fly.X, fly.Y, static_cast<std::uint16_t>(fly.COLOR));
    }
    SETCOLOR(SHITCOLOR);
    CIRCLE(SHITX, SHITY, SHITRAD);
}

// Everything a frame can change, after one frame. The picture is kept after the first frames
// and every 50th (a copy of every one would take gigabytes); the flies it is painted from are
// compared after every frame.
struct state {
    std::vector<std::uint8_t> screen;
    std::vector<std::array<int, 2>> flies;
    std::uint64_t draws;
    std::array<double, 8> weights;
    bool operator==(const state&) const = default;
};

state snapshot(int frame) {
    state s;
    if (frame < 3 || frame % 50 == 49) {
        const std::uint8_t* rows = framebuffer_rows();
        s.screen.assign(rows, rows + SCREEN_WIDTH * SCREEN_HEIGHT);
    }
    for (int i = 1; i <= PIXNUMBER; ++i) {
        s.flies.push_back({PIXELS[i].X, PIXELS[i].Y});
    }
    s.draws = RANDOMDRAWS();
    for (int k = 1; k <= 8; ++k) {
        // Bit patterns, so that a NaN left behind would compare too.
        std::memcpy(&s.weights[static_cast<std::size_t>(k - 1)], &DIRECTIONS[k].VER,
                    sizeof(double));
    }
    return s;
}

// The program's run from a seed: the scenario drawn, then changed as the case asks.
std::vector<state> run(std::uint64_t seed, const scenario* chosen, int frames, void (*frame)()) {
    CLOSEGRAPH();
    use_graphics_backend(HEADLESS);
    RANDOMSEED(seed);
    INPUTVARIABLES();
    if (chosen != nullptr) {
        set_scenario(*chosen);
    }
    draw_setup();
    INITDIRECTIONS();
    INITPIXELS();
    std::vector<state> after;
    for (int f = 0; f < frames; ++f) {
        frame();
        after.push_back(snapshot(f));
    }
    CLOSEGRAPH();
    return after;
}

TEST(BatchedFrame, SameAsFlyByFlyFromSeveralSeeds) {
    // Drawn scenarios, and chosen ones: both targets on one point (the favoured direction is
    // drawn too), the flies starting on the dung, in a corner, and fly counts that leave a
    // partial last batch or a single fly.
    const scenario one_point = {250, 200, 250, 200, 250, 200, 499, 1, 0.4, 0.4};
    const scenario on_dung = {300, 100, 300, 100, 303, 104, 37, 1, 0.9, 0.1};
    const scenario corner = {1, 1, 1, 1, 498, 463, STEP_BATCH + 1, 1, 0.9, 0.9};
    const scenario lone_fly = {100, 400, 102, 398, 90, 380, 1, 1, 0.5, 0.8};
    const struct {
        std::uint64_t seed;
        const scenario* chosen;
    } cases[] = {{1, nullptr},  {2026, nullptr}, {77, nullptr}, {5, &one_point},
                 {6, &on_dung}, {7, &corner},    {8, &lone_fly}};
    const int frames = 3000;
    for (const auto& c : cases) {
        const std::vector<state> expected = run(c.seed, c.chosen, frames, frame_fly_by_fly);
        const std::vector<state> got = run(c.seed, c.chosen, frames, draw_frame);
        ASSERT_EQ(got.size(), expected.size());
        for (std::size_t f = 0; f < got.size(); ++f) {
            ASSERT_EQ(got[f].flies, expected[f].flies) << "seed " << c.seed << " frame " << f;
            ASSERT_EQ(got[f].draws, expected[f].draws) << "seed " << c.seed << " frame " << f;
            ASSERT_EQ(got[f].weights, expected[f].weights) << "seed " << c.seed << " frame " << f;
            ASSERT_TRUE(got[f].screen == expected[f].screen) << "seed " << c.seed << " frame " << f;
        }
    }
}

} // namespace
} // namespace flyswarm
