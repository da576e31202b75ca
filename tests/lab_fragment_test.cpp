// SPDX-License-Identifier: MIT
// The lab page's rules that live in C++: its fragment read and written (split first, then
// decoded; bad values named in the lab's words, valid ones kept), and the viewer's frames as
// both the window and the page run them (the target, the run-up's end, the wait).
#include "lab/run/fragment.hpp"
#include "lab/run/pace.hpp"
#include "lab/run/viewer.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace flyswarm {
namespace {

// A fragment and the exact line read_fragment must return for it.
struct bad_case {
    const char* fragment;
    const char* line;
};

TEST(PageFragment, ABadValueIsNamedInTheLabsWords) {
    for (const bad_case c : {
             // The first bad pair in the fragment is the one named, though bogus and flies=9999
             // follow it. As the split comes before decoding, %26 and %3D stay inside the seed's
             // value instead of starting a new pair. Broken escapes such as %zz and %2 are kept as
             // typed, and control bytes are shown as \x00 or \x0a. Keys are decoded too, so se%65d
             // counts as a second seed.
             bad_case{"seed=12%00&bogus=1&flies=9999",
                      "seed: the seed must be a decimal number from 0 to 18446744073709551615 "
                      "or a pasted window title, not '12\\x00'"},
             bad_case{"seed=1%26hunger%3D0.5",
                      "seed: the seed must be a decimal number from 0 to 18446744073709551615 "
                      "or a pasted window title, not '1&hunger=0.5'"},
             bad_case{"hunger=0.5%3D", "hunger: the hunger must be a tenth from 0.1 to 0.9, not "
                                       "'0.5='"},
             bad_case{"flies=1%0A", "flies: the number of flies must be a whole number from 1 "
                                    "to 499, not '1\\x0a'"},
             bad_case{"flies=%zz", "flies: the number of flies must be a whole number from 1 to "
                                   "499, not '%zz'"},
             bad_case{"flies=1%2", "flies: the number of flies must be a whole number from 1 to "
                                   "499, not '1%2'"},
             bad_case{"start=499,10", "start: the start point must be X,Y with x from 1 to 498 "
                                      "and y from 1 to 463, not '499,10'"},
             bad_case{"frame=1000000000001",
                      "frame: the frame must be a whole number from 0 to 1000000000000, not "
                      "'1000000000001'"},
             bad_case{"fps=0", "fps: the pace must be a whole number of frames a second from 1 "
                               "to 61440, or max, not '0'"},
             bad_case{"colour=red", "unknown key 'colour': say seed, hunger, fear, flies, "
                                    "start, dung, eater, frame or fps"},
             bad_case{"se%65d=1&seed=2", "'seed' is given twice"},
             bad_case{"seed", "'seed' is not key=value"},
         }) {
        page_run run;
        EXPECT_EQ(read_fragment(c.fragment, run), c.line) << c.fragment;
    }
}

TEST(PageFragment, ValuesAreDecodedAfterTheSplitAndValidOnesKept) {
    page_run run;
    // Here %31%32 is "12" and %2C the comma of the start point; an empty result means that no
    // value was refused.
    EXPECT_EQ(read_fragment("se%65d=%31%32&start=250%2C200&fps=max&frame=30", run), "");
    EXPECT_EQ(run.seed, 12u);
    ASSERT_TRUE(run.choice.start);
    EXPECT_EQ(run.choice.start->x, 250);
    EXPECT_EQ(run.stop_frame, 30u);
    EXPECT_EQ(run.pace, UNPACED);
    // The bytes E2 80 94 and C2 B7 are the title's dash and middle dot in UTF-8; the seed is
    // picked out from between them.
    EXPECT_EQ(read_fragment("seed=flyswarm%20%E2%80%94%20seed%2012%20%C2%B7%20frame%20300", run),
              "")
        << "a pasted window title";
    EXPECT_EQ(run.seed, 12u);
    // flies=0 and fear=2 are out of range, and each refused value leaves its own field unset
    // without stopping the reading of the others.
    EXPECT_NE(read_fragment("hunger=0.5&flies=0&dung=100,100&fear=2", run), "");
    EXPECT_EQ(run.choice.hunger_tenths, 5);
    EXPECT_FALSE(run.choice.flies);
    EXPECT_TRUE(run.choice.dung) << "the valid values are kept for the fields";
    EXPECT_FALSE(run.choice.fear_tenths);
    // The 12 of the earlier read is gone: each read replaces the whole run, and this fragment has
    // no seed.
    EXPECT_FALSE(run.seed);
}

TEST(PageFragment, WrittenAsItIsRead) {
    // The keys stand in the order fragment_text writes them, as the comparison below is of the
    // whole text; the same pairs in another order would read alike but not match.
    const char* text = "seed=7&hunger=0.5&fear=0.1&flies=300&start=250,200&dung=100,100&eater="
                       "400,300&frame=3000&fps=30";
    page_run run;
    ASSERT_EQ(read_fragment(text, run), "");
    EXPECT_EQ(fragment_text(*run.seed, run.choice, run.stop_frame, run.pace), text);
    // Values that are not set are left out, so only the seed and the pace remain.
    EXPECT_EQ(fragment_text(5, {}, std::nullopt, UNPACED), "seed=5&fps=max")
        << "an unpaced run's link opens unpaced";
    EXPECT_EQ(choice_text(run.choice, "hunger"), "0.5");
    EXPECT_EQ(choice_text(run.choice, "eater"), "400,300");
    EXPECT_EQ(choice_text({}, "start"), "");
}

// A viewer at frame 0 whose pace counts from the one-second mark; the times passed in the tests
// are nanoseconds on that same clock.
viewer running_at(std::int64_t pace) {
    viewer view{};
    view.pace = pace;
    viewer_repace(view, pace, 1'000'000'000);
    return view;
}

TEST(ViewerFrames, TheTargetIsTheRunUpTheStepsOrThePace) {
    viewer view = running_at(10);
    // A quarter of a second at 10 frames a second is 2.5 frames, rounded down to 2. At the start
    // the next frame is 1/10 s away, hence the wait of 100,000,000 ns; at the later time the
    // viewer, still at frame 0, is behind and must not wait.
    EXPECT_EQ(viewer_target(view, 1'250'000'000), 2u);
    EXPECT_EQ(viewer_wait_ns(view, 1'000'000'000), 100'000'000u) << "idle until the next frame";
    EXPECT_EQ(viewer_wait_ns(view, 1'250'000'000), 0u);
    viewer_repace(view, UNPACED, 1'000'000'000);
    EXPECT_EQ(viewer_target(view, 1'000'000'000), UINT64_MAX) << "unpaced never waits";
    EXPECT_EQ(viewer_wait_ns(view, 1'000'000'000), 0u);

    view = running_at(60);
    view.run_up_to = 300;
    EXPECT_EQ(viewer_target(view, 1'000'000'000), 300u);
    // One frame short of 300, so the arrival below changes nothing; only the 300th frame pauses
    // the viewer and clears run_up_to.
    viewer_ran(view, 299);
    viewer_arrive(view, 2'000'000'000);
    EXPECT_FALSE(view.paused);
    viewer_ran(view, 1);
    viewer_arrive(view, 2'000'000'000);
    EXPECT_TRUE(view.paused) << "paused at the run-up's end";
    EXPECT_EQ(view.run_up_to, 0u);
    // As a wait, UINT64_MAX means no deadline at all, whereas as a target it means no limit on the
    // frames.
    EXPECT_EQ(viewer_wait_ns(view, 3'000'000'000), UINT64_MAX) << "paused waits for a key";

    viewer_key(view, viewer_command::SPACE, 3'000'000'000);
    EXPECT_FALSE(view.paused) << "a page opened at a frame plays again on Space";
    viewer_pause(view, 3'000'000'000);
    viewer_pause(view, 3'000'000'000);
    EXPECT_TRUE(view.paused) << "a pause pauses, twice too";
    // Each of the two keys asks for one step while paused, so the target is 300 + 2 = 302.
    viewer_key(view, viewer_command::RIGHT, 3'000'000'000);
    viewer_key(view, viewer_command::PERIOD, 3'000'000'000);
    EXPECT_EQ(viewer_target(view, 3'000'000'000), 302u);
    viewer_ran(view, 2);
    EXPECT_EQ(view.steps, 0);
    // Six seconds later the target is still 302, because the clock adds no frames to a paused
    // viewer.
    EXPECT_EQ(viewer_target(view, 9'000'000'000), 302u);
    // The key only raises the flag; viewer_begin is what sets the frame back to 0 and clears both
    // requests.
    viewer_key(view, viewer_command::R, 3'000'000'000);
    EXPECT_TRUE(view.restart);
    viewer_begin(view, 4'000'000'000);
    EXPECT_EQ(view.frame, 0u);
    EXPECT_FALSE(view.restart || view.new_seed);
}

} // namespace
} // namespace flyswarm
