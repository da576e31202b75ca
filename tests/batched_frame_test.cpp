// SPDX-License-Identifier: MIT
// The frame steps its flies a batch at a time, in stages, with the build for the CPU chosen at
// run time. Run against the frame written fly by fly (erase, PIXSTEP, draw) and against the
// plain step, from the same state, it must leave the same framebuffer, positions, generator
// state, draw count and weights: the weights of every fly, since a change in their arithmetic
// can leave thousands of frames of positions as they were.
#include "display/experiment.hpp"
#include "display/setup.hpp"
#include "model/model.hpp"
#include "platform/graphics.hpp"
#include "scenario_fixture.hpp"
#include "tests/reference/plain_step.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace flyswarm {
namespace {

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
        const std::vector<state> expected = run(c.seed, c.chosen, frames, pixstep_frame);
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

// What a run from a saved state is compared by, frame after frame.
struct frame_record {
    std::uint64_t draws;
    std::array<std::uint64_t, 4> generator;
    std::uint64_t flies_hash;
    std::uint64_t screen_hash;
    std::size_t weighed; // flies whose weights were seen, so far
};

std::uint64_t hash_words(const void* data, std::size_t bytes, std::uint64_t h) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i + 8 <= bytes; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, p + i, 8);
        h = (h ^ w) * 1099511628211ULL;
        h ^= h >> 29;
    }
    return h;
}

// Every fly's weights as bit patterns, in the order the flies are stepped: the plain run
// writes them, the staged runs compare with them as they go.
struct weights_log {
    std::vector<std::uint64_t> words;
    std::size_t at = 0;
    bool comparing = false;
    std::string first_difference;
};
weights_log WEIGHTS;

void see_weights(const double (&VER)[9]) {
    for (int k = 1; k <= 8; ++k) {
        std::uint64_t w;
        std::memcpy(&w, &VER[k], 8);
        if (!WEIGHTS.comparing) {
            WEIGHTS.words.push_back(w);
        } else if (WEIGHTS.first_difference.empty() &&
                   (WEIGHTS.at >= WEIGHTS.words.size() || WEIGHTS.words[WEIGHTS.at] != w)) {
            WEIGHTS.first_difference = "fly step " + std::to_string(WEIGHTS.at / 8) + ", VER[" +
                                       std::to_string(k) + "] = " + std::to_string(VER[k]);
        }
        ++WEIGHTS.at;
    }
}

void plain_frame_seeing_weights() {
    const int number = PIXNUMBER;
    for (int I = 1; I <= number; ++I) {
        PIXOBJECT& fly = PIXELS[I];
        PUTPIXEL(fly.X, fly.Y, 0);
        plain_step(fly);
        double VER[9] = {};
        for (int k = 1; k <= 8; ++k) {
            VER[k] = DIRECTIONS[k].VER;
        }
        see_weights(VER);
        PUTPIXEL(fly.X, fly.Y, static_cast<std::uint16_t>(fly.COLOR));
    }
    SETCOLOR(SHITCOLOR);
    CIRCLE(SHITX, SHITY, SHITRAD);
}

frame_record record() {
    frame_record r{};
    r.draws = RANDOMDRAWS();
    std::memcpy(r.generator.data(), RANDOM.state, sizeof RANDOM.state);
    r.flies_hash = hash_words(&PIXELS[1], sizeof(PIXOBJECT) * static_cast<std::size_t>(PIXNUMBER),
                              1469598103934665603ULL);
    r.screen_hash = hash_words(framebuffer_rows(), SCREEN_WIDTH * SCREEN_HEIGHT, 7);
    r.weighed = WEIGHTS.at / 8;
    return r;
}

// The state a run goes on from: the flies, the generator and the picture.
struct saved_run {
    std::vector<PIXOBJECT> flies;
    generator random;
    std::vector<std::uint8_t> screen;
};

saved_run save_run() {
    saved_run s{{&PIXELS[1], &PIXELS[1] + PIXNUMBER}, RANDOM, {}};
    for (int y = 0; y < SCREEN_HEIGHT; ++y) {
        for (int x = 0; x < SCREEN_WIDTH; ++x) {
            s.screen.push_back(GETPIXEL(x, y));
        }
    }
    return s;
}

void restore_run(const saved_run& s) {
    std::copy(s.flies.begin(), s.flies.end(), &PIXELS[1]);
    RANDOM = s.random;
    for (int y = 0; y < SCREEN_HEIGHT; ++y) {
        for (int x = 0; x < SCREEN_WIDTH; ++x) {
            PUTPIXEL(static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
                     s.screen[static_cast<std::size_t>(y * SCREEN_WIDTH + x)]);
        }
    }
}

std::vector<frame_record> run_from(const saved_run& s, int frames, void (*frame)()) {
    restore_run(s);
    WEIGHTS.at = 0;
    std::vector<frame_record> after;
    for (int f = 0; f < frames; ++f) {
        frame();
        after.push_back(record());
    }
    return after;
}

struct staged_case {
    const char* name;
    std::uint64_t seed;
    scenario chosen; // number 0: the drawn scenario, as it is
    int number;      // the number of flies, when not 0
    int lead;        // frames run before the comparison starts
    int frames;
};

// The cases take every kind of extra draw: flies on the dung, on the fly-eater (where the
// number of draws hangs on the draw itself), on both, and sums that cancel. PIXSTEP, the step of
// a batch of one fly, is held to the same weights.
TEST(BatchedFrame, EveryBuildMatchesThePlainStepInBothPhases) {
    const staged_case cases[] = {
        {"drawn, spreading", 1, {}, 0, 0, 800},
        {"drawn, 499 flies, settled", 21, {}, 499, 30000, 300},
        {"dung on the start", 4, {250, 200, 250, 200, 400, 300, 499, 1, 0.9, 0.3}, 0, 0, 400},
        {"dung on the start, settled",
         4,
         {250, 200, 250, 200, 400, 300, 499, 1, 0.9, 0.3},
         0,
         20000,
         200},
        {"dung on the fly-eater",
         9,
         {100, 100, 300, 300, 300, 300, 499, 1, 0.9, 0.5},
         0,
         4000,
         300},
        {"flies on the fly-eater", 10, {200, 150, 350, 350, 200, 150, 499, 1, 0.5, 0.2}, 0, 0, 300},
        {"fly-eater beside the dung, settled",
         11,
         {60, 60, 250, 232, 252, 232, 499, 1, 0.9, 0.1},
         0,
         6000,
         300},
        {"cancelling sums", 12, {250, 232, 250, 232, 250, 232, 499, 1, 0.4, 0.4}, 0, 0, 300},
        {"a batch and one more, in a corner",
         13,
         {1, 1, 1, 1, 498, 463, STEP_BATCH + 1, 1, 0.9, 0.9},
         0,
         0,
         800},
        {"one fly", 14, {100, 400, 102, 398, 90, 380, 1, 1, 0.5, 0.8}, 0, 0, 800},
    };
    // Put back the build and the hook however the test ends, for the tests after it.
    struct restore_choice {
        step_clone clone = current_step_clone();
        ~restore_choice() {
            set_weights_hook(nullptr);
            use_step_clone(clone);
        }
    } const restore;
    int clones_run = 0;
    for (const staged_case& c : cases) {
        SCOPED_TRACE(c.name);
        CLOSEGRAPH();
        use_graphics_backend(HEADLESS);
        RANDOMSEED(c.seed);
        INPUTVARIABLES();
        if (c.chosen.number != 0) {
            set_scenario(c.chosen);
        }
        if (c.number != 0) {
            PIXNUMBER = static_cast<std::int16_t>(c.number);
        }
        draw_setup();
        INITDIRECTIONS();
        INITPIXELS();
        for (int f = 0; f < c.lead; ++f) {
            draw_frame();
        }
        const saved_run start = save_run();

        WEIGHTS = {};
        const std::vector<frame_record> expected =
            run_from(start, c.frames, plain_frame_seeing_weights);
        ASSERT_EQ(expected.back().weighed,
                  static_cast<std::size_t>(c.frames) * static_cast<std::size_t>(PIXNUMBER));
        WEIGHTS.comparing = true;
        set_weights_hook(see_weights);
        clones_run = 0;
        // Every build of the batch, then PIXSTEP fly by fly: batches of one.
        struct stepping {
            const char* name;
            void (*frame)();
        };
        std::vector<stepping> steppings;
        for (const step_clone clone : STEP_CLONES) {
            if (step_clone_available(clone)) {
                steppings.push_back({step_clone_name(clone), draw_frame});
            }
        }
        steppings.push_back({"PIXSTEP", pixstep_frame});
        for (const stepping& s : steppings) {
            const bool alone = s.frame == pixstep_frame;
            if (!alone) {
                for (const step_clone clone : STEP_CLONES) {
                    if (std::string(step_clone_name(clone)) == s.name) {
                        ASSERT_TRUE(use_step_clone(clone));
                    }
                }
                ++clones_run;
            }
            SCOPED_TRACE(s.name);
            const std::vector<frame_record> got = run_from(start, c.frames, s.frame);
            for (std::size_t f = 0; f < got.size(); ++f) {
                ASSERT_EQ(got[f].weighed, expected[f].weighed) << "frame " << f;
                ASSERT_EQ(got[f].draws, expected[f].draws) << "frame " << f;
                ASSERT_EQ(got[f].generator, expected[f].generator) << "frame " << f;
                ASSERT_EQ(got[f].flies_hash, expected[f].flies_hash) << "frame " << f;
                ASSERT_EQ(got[f].screen_hash, expected[f].screen_hash) << "frame " << f;
            }
            ASSERT_TRUE(WEIGHTS.first_difference.empty()) << WEIGHTS.first_difference;
        }
        set_weights_hook(nullptr);
        use_step_clone(restore.clone);
        CLOSEGRAPH();
    }
    // Every x86-64 CPU has the baseline; the wider builds where the CPU has them.
    EXPECT_GE(clones_run, 1);
    RecordProperty("builds_compared", clones_run);
}

TEST(BatchedFrame, TheWidestBuildTheCpuHasIsChosen) {
    step_clone widest = step_clone::baseline;
    for (const step_clone clone : STEP_CLONES) {
        if (step_clone_available(clone)) {
            widest = clone;
        }
    }
    EXPECT_EQ(current_step_clone(), widest);
    EXPECT_TRUE(step_clone_available(step_clone::baseline));
}

} // namespace
} // namespace flyswarm
