// SPDX-License-Identifier: MIT
// The frame loop on the framebuffer alone, with a scripted keyboard: how many frames run, what
// each paint leaves on the screen, and that the run matches the model stepped by itself.
#include "allocation_counter.hpp"
#include "display/experiment.hpp"
#include "display/setup.hpp"
#include "model/model.hpp"
#include "platform/graphics.hpp"
#include "platform/keyboard.hpp"
#include "scenario_fixture.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <vector>

namespace flyswarm {
namespace {

// The keyboard test is the end of a frame: the hook sees the picture there, and the run ends
// after the frame in which it returns true.
std::function<bool(int frame)> at_frame_end;
int frames_seen = 0;

void scripted_poll() {
    ++frames_seen;
    if (at_frame_end && at_frame_end(frames_seen)) {
        key_arrived(false);
    }
}

class FrameLoop : public ::testing::Test {
  protected:
    void SetUp() override {
        CLOSEGRAPH();
        use_graphics_backend(HEADLESS);
        keyboard_reset();
        set_key_source(scripted_poll);
        frames_seen = 0;
        at_frame_end = nullptr;
    }
    void TearDown() override {
        keyboard_reset();
        at_frame_end = nullptr;
    }

    // Runs the experiment until the hook asks for a key.
    void run(const std::function<bool(int)>& hook) {
        at_frame_end = hook;
        SHITEXPERIMENT();
    }
};

bool dung_ring_whole() {
    for (const auto& d : RING) {
        if (GETPIXEL(SHITX + d[0], SHITY + d[1]) != SHITCOLOR) {
            return false;
        }
    }
    return true;
}

TEST_F(FrameLoop, KeyAlreadyWaitingStillRunsOneWholeFrame) {
    set_scenario({100, 100, 300, 300, 50, 400, 499, 500, 0.5, 0.5});
    RANDOMSEED(3);
    key_arrived(false);
    run(nullptr);
    EXPECT_EQ(frames_seen, 1);
    EXPECT_FALSE(graphics_active());
    EXPECT_TRUE(KEYPRESSED()) << "the key that ended the run is still waiting";
    // Every fly made exactly one step, and only the flies' draws were taken.
    std::vector<PIXOBJECT> after(PIXELS.items, PIXELS.items + 499);
    const std::uint64_t draws = RANDOMDRAWS();
    RANDOMSEED(3);
    INITDIRECTIONS();
    INITPIXELS();
    for (int i = 1; i <= 499; ++i) {
        PIXSTEP(PIXELS[i]);
        ASSERT_EQ(PIXELS[i].X, after[static_cast<std::size_t>(i - 1)].X);
        ASSERT_EQ(PIXELS[i].Y, after[static_cast<std::size_t>(i - 1)].Y);
    }
    EXPECT_EQ(RANDOMDRAWS(), draws);
}

TEST_F(FrameLoop, StartMarkIsBlackAfterTheFirstFrameAndTheFliesAroundIt) {
    set_scenario({100, 100, 300, 300, 400, 50, 200, 500, 0.5, 0.5});
    RANDOMSEED(4);
    run([](int frame) {
        EXPECT_EQ(GETPIXEL(100, 100), 0);
        std::set<std::pair<int, int>> grey;
        for (int y = 95; y <= 105; ++y) {
            for (int x = 95; x <= 105; ++x) {
                if (GETPIXEL(x, y) == PIXCOLOR) {
                    grey.insert({x, y});
                }
            }
        }
        std::set<std::pair<int, int>> flies;
        for (int i = 1; i <= PIXNUMBER; ++i) {
            flies.insert({PIXELS[i].X, PIXELS[i].Y});
            EXPECT_LE(std::abs(PIXELS[i].X - 100), 1);
            EXPECT_LE(std::abs(PIXELS[i].Y - 100), 1);
        }
        EXPECT_FALSE(flies.count({100, 100}));
        // All flies stand around the start; each such pixel shows unless a fly that left it
        // later in the frame erased it, so the grey pixels are some of the flies' pixels.
        for (const auto& p : grey) {
            EXPECT_TRUE(flies.count(p));
        }
        EXPECT_FALSE(grey.empty());
        return frame == 1;
    });
    EXPECT_EQ(frames_seen, 1);
}

TEST_F(FrameLoop, FlySteppingOntoALaterFlysPixelIsErasedByIt) {
    // Both targets on one point with equal factors: all weights are 1/8, each step takes a
    // draw for the favoured direction and one for the move.
    set_scenario({100, 100, 300, 300, 300, 300, 2, 500, 0.5, 0.5});
    auto d = [](int direction) { return (direction - 0.5) / 8; };
    const double draws[] = {0.0, d(2), 0.0, d(1),  // frame 1: fly 1 right, fly 2 up-right
                            0.0, d(8), 0.0, d(1)}; // frame 2: fly 1 up onto fly 2, fly 2 on
    RANDOMSCRIPT(draws);
    run([](int frame) {
        if (frame == 1) {
            EXPECT_EQ(GETPIXEL(101, 100), PIXCOLOR);
            EXPECT_EQ(GETPIXEL(101, 99), PIXCOLOR);
            return false;
        }
        EXPECT_EQ(PIXELS[1].X, 101);
        EXPECT_EQ(PIXELS[1].Y, 99);
        EXPECT_EQ(PIXELS[2].X, 102);
        EXPECT_EQ(PIXELS[2].Y, 98);
        EXPECT_EQ(GETPIXEL(101, 99), 0) << "fly 2's erase blackens fly 1";
        EXPECT_EQ(GETPIXEL(102, 98), PIXCOLOR);
        EXPECT_EQ(GETPIXEL(101, 100), 0);
        return true;
    });
    EXPECT_EQ(frames_seen, 2);
}

TEST_F(FrameLoop, DungRingIsWholeAfterEveryFrameAndFliesOnItAreHidden) {
    // Flies start beside the dung and swarm over its outline.
    set_scenario({203, 200, 200, 200, 20, 20, 100, 500, 0.9, 0.1});
    RANDOMSEED(5);
    int hidden = 0;
    run([&hidden](int frame) {
        EXPECT_TRUE(dung_ring_whole()) << "frame " << frame;
        for (int i = 1; i <= PIXNUMBER; ++i) {
            for (const auto& d : RING) {
                if (PIXELS[i].X == SHITX + d[0] && PIXELS[i].Y == SHITY + d[1]) {
                    ++hidden;
                }
            }
        }
        return frame == 300;
    });
    EXPECT_GT(hidden, 0) << "no fly ever stood on the outline";
}

TEST_F(FrameLoop, FliesCrossingTheFlyEaterLeaveBlackGaps) {
    // The fly-eater beside the start point; the flies pass over its circle.
    set_scenario({100, 100, 300, 300, 102, 100, 50, 500, 0.5, 0.1});
    RANDOMSEED(6);
    // The flies start on the start point, which is on the circle's outline.
    std::set<std::pair<int, int>> stood_on = {{100, 100}};
    run([&stood_on](int frame) {
        for (int i = 1; i <= PIXNUMBER; ++i) {
            stood_on.insert({PIXELS[i].X, PIXELS[i].Y});
        }
        for (const auto& d : RING) {
            const std::pair<int, int> p{ENEMYX + d[0], ENEMYY + d[1]};
            const int colour = GETPIXEL(p.first, p.second);
            if (stood_on.count(p)) {
                EXPECT_NE(colour, ENEMYCOLOR) << "frame " << frame;
            } else {
                EXPECT_EQ(colour, ENEMYCOLOR) << "frame " << frame;
            }
        }
        return frame == 400;
    });
    int gaps = 0;
    for (const auto& d : RING) {
        gaps += GETPIXEL(ENEMYX + d[0], ENEMYY + d[1]) == 0;
    }
    EXPECT_GT(gaps, 0);
}

TEST_F(FrameLoop, SharedCircleTurnsFromGreenToBrownAtTheFirstFrame) {
    set_scenario({400, 400, 200, 200, 200, 200, 1, 500, 0.5, 0.5});
    RANDOMSEED(7);
    run([](int) {
        for (const auto& d : RING) {
            EXPECT_EQ(GETPIXEL(200 + d[0], 200 + d[1]), SHITCOLOR);
        }
        return true;
    });
}

TEST_F(FrameLoop, FrameWithoutFliesOnlyDrawsTheDungCircle) {
    set_scenario({400, 400, 200, 200, 100, 100, 0, 500, 0.5, 0.5});
    RANDOMSEED(8);
    run([](int) { return true; });
    EXPECT_EQ(RANDOMDRAWS(), 0u);
    EXPECT_EQ(GETPIXEL(400, 400), PIXCOLOR) << "no fly erased the start mark";
    EXPECT_TRUE(dung_ring_whole());
}

TEST_F(FrameLoop, FliesNeverPaintOutsideTheArenaAndTheRunAllocatesNothing) {
    // Flies pressed into the corners beside the border, the legend and the banner.
    for (const scenario& s : {scenario{498, 463, 498, 463, 250, 232, 499, 500, 0.9, 0.9},
                              scenario{1, 1, 1, 1, 250, 232, 499, 500, 0.9, 0.9},
                              scenario{498, 1, 497, 2, 490, 10, 499, 500, 0.9, 0.1}}) {
        SetUp();
        set_scenario(s);
        draw_setup();
        std::vector<std::uint8_t> before;
        for (int y = 0; y < SCREEN_HEIGHT; ++y) {
            for (int x = 0; x < SCREEN_WIDTH; ++x) {
                before.push_back(GETPIXEL(x, y));
            }
        }
        CLOSEGRAPH();
        RANDOMSEED(9);
        long allocations_at_first_frame = 0;
        run([&](int frame) {
            if (frame == 1) {
                allocations_at_first_frame = allocation_count();
            }
            return frame == 2000;
        });
        EXPECT_EQ(allocation_count(), allocations_at_first_frame);
        for (int y = 0; y < SCREEN_HEIGHT; ++y) {
            for (int x = 0; x < SCREEN_WIDTH; ++x) {
                const bool inside = x > MINX && x < MAXX && y > MINY && y < MAXY;
                if (!inside) {
                    ASSERT_EQ(GETPIXEL(x, y),
                              before[static_cast<std::size_t>(y * SCREEN_WIDTH + x)])
                        << x << "," << y;
                }
            }
        }
    }
}

TEST_F(FrameLoop, SingleFlyAlwaysShowsUnlessOnTheDungOutline) {
    set_scenario({250, 240, 250, 232, 30, 30, 1, 500, 0.9, 0.1});
    RANDOMSEED(10);
    run([](int frame) {
        const PIXOBJECT& fly = PIXELS[1];
        bool on_outline = false;
        for (const auto& d : RING) {
            on_outline = on_outline || (fly.X == SHITX + d[0] && fly.Y == SHITY + d[1]);
        }
        EXPECT_EQ(GETPIXEL(fly.X, fly.Y), on_outline ? SHITCOLOR : PIXCOLOR) << frame;
        return frame == 3000;
    });
}

} // namespace
} // namespace flyswarm
