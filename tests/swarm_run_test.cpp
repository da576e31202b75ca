// SPDX-License-Identifier: MIT
// Long headless runs of the whole swarm: bounds, the pull of the dung, reproducibility, and no
// heap allocation in the step.
#include "allocation_counter.hpp"
#include "model/model.hpp"

#include <gtest/gtest.h>

#include <array>

namespace flyswarm {
namespace {

void run_frames(int frames) {
    for (int f = 0; f < frames; ++f) {
        const int n = PIXNUMBER;
        for (int i = 1; i <= n; ++i) {
            PIXSTEP(PIXELS[i]);
        }
    }
}

std::uint64_t hash_flies() {
    std::uint64_t h = 1469598103934665603ULL; // FNV-1a
    for (int i = 1; i <= PIXNUMBER; ++i) {
        for (const int v : {int{PIXELS[i].X}, int{PIXELS[i].Y}}) {
            h = (h ^ static_cast<std::uint64_t>(v)) * 1099511628211ULL;
        }
    }
    return h;
}

TEST(SwarmRun, FliesStayInsideAndGatherAtTheDung) {
    RANDOMSEED(20261222);
    BEGINX = 60;
    BEGINY = 400;
    SHITX = 400;
    SHITY = 120;
    ENEMYX = 20;
    ENEMYY = 450;
    PIXNUMBER = 499;
    HUNGRY = 0.9;
    FEAR = 0.1;
    INITDIRECTIONS();
    INITPIXELS();
    const long before = allocation_count();
    for (int frame = 0; frame < 40000; ++frame) {
        run_frames(1);
        for (int i = 1; i <= PIXNUMBER; ++i) {
            const PIXOBJECT& p = PIXELS[i];
            ASSERT_TRUE(p.X >= 1 && p.X <= 499 && p.Y >= 1 && p.Y <= 464)
                << "fly " << i << " at " << p.X << "," << p.Y << " in frame " << frame;
        }
    }
    EXPECT_EQ(allocation_count(), before) << "the step allocated";
    int near = 0;
    for (int i = 1; i <= PIXNUMBER; ++i) {
        near += DISTANCESHIT(PIXELS[i].X, PIXELS[i].Y) <= 10 ? 1 : 0;
        EXPECT_EQ(PIXELS[i].COLOR, PIXCOLOR);
    }
    EXPECT_GT(near, PIXNUMBER * 3 / 4) << near << " of " << PIXNUMBER << " within 10 px";
}

TEST(SwarmRun, FliesNextToTheBorderNeverReachIt) {
    // Targets in the corners keep flies pressed against the border lines.
    for (const auto& [x, y] : {std::pair{1, 1}, std::pair{498, 463}, std::pair{1, 463}}) {
        RANDOMSEED(static_cast<std::uint64_t>(x * 1000 + y));
        BEGINX = static_cast<std::int16_t>(x);
        BEGINY = static_cast<std::int16_t>(y);
        SHITX = static_cast<std::int16_t>(x);
        SHITY = static_cast<std::int16_t>(y);
        ENEMYX = 250;
        ENEMYY = 232;
        PIXNUMBER = 200;
        HUNGRY = 0.9;
        FEAR = 0.9;
        INITDIRECTIONS();
        INITPIXELS();
        for (int frame = 0; frame < 3000; ++frame) {
            run_frames(1);
            for (int i = 1; i <= PIXNUMBER; ++i) {
                ASSERT_GT(PIXELS[i].X, MINX);
                ASSERT_LT(PIXELS[i].X, MAXX);
                ASSERT_GT(PIXELS[i].Y, MINY);
                ASSERT_LT(PIXELS[i].Y, MAXY);
            }
        }
    }
}

TEST(SwarmRun, TheSeedFixesScenarioAndEveryPath) {
    std::uint64_t hashes[2];
    for (std::uint64_t& h : hashes) {
        RANDOMSEED(777);
        INPUTVARIABLES();
        INITDIRECTIONS();
        INITPIXELS();
        run_frames(2000);
        h = hash_flies();
    }
    EXPECT_EQ(hashes[0], hashes[1]);
}

TEST(SwarmRun, GoldenRunFromAFixedSeed) {
    // When this changes, the order or the arithmetic of the draws has changed: every recorded
    // run from a seed would differ. Update the value only for a change that means it.
    RANDOMSEED(1);
    INPUTVARIABLES();
    INITDIRECTIONS();
    INITPIXELS();
    run_frames(1000);
    const std::array<int, 8> scenario = {BEGINX, BEGINY, SHITX,     SHITY,
                                         ENEMYX, ENEMYY, PIXNUMBER, SENS};
    EXPECT_EQ(scenario, (std::array<int, 8>{351, 241, 286, 182, 348, 67, 36, 381}));
    EXPECT_EQ(HUNGRY, 0.8);
    EXPECT_EQ(FEAR, 0.5);
    EXPECT_EQ(RANDOMDRAWS(), 38521u);
    EXPECT_EQ(hash_flies(), 178914061265915615u);
}

} // namespace
} // namespace flyswarm
