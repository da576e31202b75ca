// SPDX-License-Identifier: MIT
// The viewer's parts that need no window: the pace ladder, what each key does to the viewer's
// state, the pacing arithmetic, the title and the status line, and the saved picture, read back
// with libpng and compared with the framebuffer.
#include "lab/out/saved_picture.hpp"
#include "lab/run/pace.hpp"
#include "lab/run/run.hpp"
#include "lab/run/status_line.hpp"
#include "lab/run/viewer.hpp"
#include "lab/run/walk_stats.hpp"
#include "platform/graphics.hpp"

#include "reference_run.hpp"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace flyswarm {
namespace {

// Every rung, bottom to top, as a person walks it with +.
const std::vector<std::int64_t> LADDER = {1,   2,   5,    10,   15,   30,    60,    120,   240,
                                          480, 960, 1920, 3840, 7680, 15360, 30720, 61440, UNPACED};

TEST(PaceLadder, PlusWalksEveryRungAndMinusWalksThemBack) {
    std::vector<std::int64_t> up = {1};
    // Climbs from 1 with the step function alone, so a missing, extra or misplaced rung shows up
    // as a difference from LADDER. The cap of 100 entries ends the loop if faster() stops short of
    // UNPACED; the comparison then fails instead of the test hanging.
    while (up.back() != UNPACED && up.size() < 100) {
        up.push_back(faster(up.back()));
    }
    EXPECT_EQ(up, LADDER);
    std::vector<std::int64_t> down = {UNPACED};
    while (down.back() != 1 && down.size() < 100) {
        down.push_back(slower(down.back()));
    }
    EXPECT_EQ(down, std::vector<std::int64_t>(LADDER.rbegin(), LADDER.rend()));
}

TEST(PaceLadder, EveryStepIsUndoneExactly) {
    for (const std::int64_t pace : LADDER) {
        // The two ends are left out because they do not move: faster(UNPACED) is UNPACED, and
        // slower() of that is 61440, not where it began. In the same way - then + from 1 gives 2.
        if (pace != UNPACED) {
            EXPECT_EQ(slower(faster(pace)), pace) << "+ then - from " << pace;
        }
        if (pace != 1) {
            EXPECT_EQ(faster(slower(pace)), pace) << "- then + from " << pace;
        }
    }
}

struct between_case {
    std::int64_t pace, up, down;
};

// A pace between rungs goes to the neighbouring rung, not to a multiple of itself: 7 goes up to 10
// and down to 5, and 100 goes to 120 or 60. 59 and 61 sit on either side of a rung, so an
// off-by-one in the search would give a wrong neighbour.
TEST(PaceLadder, EndsStayAndAPaceBetweenRungsGoesToTheNextOneEachWay) {
    for (const between_case c :
         {between_case{1, 2, 1}, between_case{UNPACED, UNPACED, 61440}, between_case{3, 5, 2},
          between_case{7, 10, 5}, between_case{59, 60, 30}, between_case{61, 120, 60},
          between_case{100, 120, 60}, between_case{61439, 61440, 30720}}) {
        EXPECT_EQ(faster(c.pace), c.up) << "+ from " << c.pace;
        EXPECT_EQ(slower(c.pace), c.down) << "- from " << c.pace;
    }
}

// Unlike the + key, the option takes a pace that is no rung, as long as it lies in 1 to 61440. 0
// and 61441 are the first values outside each end, and the word for unpaced is matched in lower
// case only.
TEST(PaceOption, WholeFramesASecondFromOneToTheTopOrMax) {
    const std::pair<const char*, std::optional<std::int64_t>> cases[] = {{"1", 1},
                                                                         {"60", 60},
                                                                         {"61440", 61440},
                                                                         {"max", UNPACED},
                                                                         {"0", std::nullopt},
                                                                         {"61441", std::nullopt},
                                                                         {"-1", std::nullopt},
                                                                         {"+5", std::nullopt},
                                                                         {" 5", std::nullopt},
                                                                         {"5 ", std::nullopt},
                                                                         {"0x10", std::nullopt},
                                                                         {"1e3", std::nullopt},
                                                                         {"", std::nullopt},
                                                                         {"999999", std::nullopt},
                                                                         {"MAX", std::nullopt},
                                                                         {"2.5", std::nullopt}};
    for (const auto& [text, want] : cases) {
        EXPECT_EQ(parse_pace(text), want) << "'" << text << "'";
    }
}

viewer view_at(std::int64_t pace, bool paused) {
    // The braces zero the rest of the viewer: no pending steps, no requests, no run-up target and
    // an origin of 0. The tests count on that when they check that a flag is still false. Seed 42
    // and frame 100 turn up again in the expected titles and origins.
    viewer view{};
    view.seed = 42;
    view.frame = 100;
    view.pace = pace;
    view.paused = paused;
    return view;
}

// Takes the viewer by value, so one starting state can serve several key sequences. The keys are
// handled in order, each at the same clock reading of 5000 ns, which is the origin the pace test
// expects to find afterwards.
viewer after_keys(viewer view, std::initializer_list<viewer_command> keys) {
    for (const viewer_command key : keys) {
        viewer_key(view, key, 5'000);
    }
    return view;
}

TEST(ViewerKeys, SingleFramesBeforeARestartAreDroppedThoseAfterItKept) {
    using k = viewer_command;
    struct keys_case {
        const char* what;
        std::initializer_list<viewer_command> keys;
        int steps;
        bool restart, new_seed;
    };
    // Order decides the outcome. In "., r" the step is counted and R then clears it, leaving 0; in
    // "r, ." the step comes after the restart request and stays, leaving 1. Space also clears
    // waiting steps, since the run is no longer paused.
    for (const keys_case& c : {
             keys_case{"Right, .", {k::RIGHT, k::PERIOD}, 2, false, false},
             keys_case{"., r", {k::PERIOD, k::R}, 0, true, false},
             keys_case{"., ., n", {k::PERIOD, k::PERIOD, k::N}, 0, false, true},
             keys_case{"r, .", {k::R, k::PERIOD}, 1, true, false},
             keys_case{"., Space", {k::PERIOD, k::SPACE}, 0, false, false},
         }) {
        const viewer view = after_keys(view_at(60, true), c.keys);
        EXPECT_EQ(view.steps, c.steps) << c.what;
        EXPECT_EQ(view.restart, c.restart) << c.what;
        EXPECT_EQ(view.new_seed, c.new_seed) << c.what;
    }
    EXPECT_EQ(after_keys(view_at(60, false), {viewer_command::PERIOD}).steps, 0)
        << "a single frame is for a paused run only";
}

TEST(ViewerKeys, PaceKeysRestartTheCountFromNow) {
    using k = viewer_command;
    struct pace_case {
        std::int64_t from;
        std::initializer_list<viewer_command> keys;
        std::int64_t to;
    };
    // The last two cases press on past an end. From 1, the two minuses stay at 1 and the plus
    // gives 2. From 61440, the first plus reaches UNPACED, the second stays there, and the minus
    // returns to 61440; extra presses are not remembered.
    for (const pace_case& c : {pace_case{60, {k::PLUS}, 120}, pace_case{60, {k::MINUS}, 30},
                               pace_case{480, {k::ZERO}, 60}, pace_case{UNPACED, {k::ZERO}, 60},
                               pace_case{1, {k::MINUS, k::MINUS, k::PLUS}, 2},
                               pace_case{61440, {k::PLUS, k::PLUS, k::MINUS}, 61440}}) {
        viewer view = view_at(c.from, false);
        // Stale origin values that differ from the expected 5000 and 100, so the checks pass only
        // if the key really moved the origin to the present time and frame. Without that move,
        // frames already elapsed would be counted again at the new pace.
        view.origin_ns = 1;
        view.origin_frame = 7;
        view = after_keys(view, c.keys);
        EXPECT_EQ(view.pace, c.to) << "from " << c.from;
        EXPECT_EQ(view.origin_ns, 5'000u);
        EXPECT_EQ(view.origin_frame, 100u);
        EXPECT_TRUE(view.changed) << "the title tells the pace";
    }
}

TEST(ViewerKeys, EachOtherKeyAsksForItsOwnThing) {
    using k = viewer_command;
    const viewer running = view_at(60, false);
    EXPECT_TRUE(after_keys(running, {k::SPACE}).paused);
    EXPECT_FALSE(after_keys(running, {k::SPACE, k::SPACE}).paused);
    EXPECT_TRUE(after_keys(running, {k::S}).save);
    EXPECT_TRUE(after_keys(running, {k::H}).help);
    EXPECT_TRUE(after_keys(running, {k::QUESTION}).help);
    EXPECT_TRUE(after_keys(running, {k::Q}).quit);
    EXPECT_TRUE(after_keys(running, {k::ESCAPE}).quit);
    // An unbound key must leave the viewer as it was, including the changed flag.
    const viewer other = after_keys(running, {k::OTHER});
    EXPECT_FALSE(other.paused || other.save || other.help || other.quit || other.restart ||
                 other.new_seed || other.changed);
    EXPECT_FALSE(after_keys(running, {k::S, k::H}).quit);
}

// run_up_to is the frame a run-up is heading for, and 0 means there is none. Pausing, restarting
// or taking a new seed cancels it, while keys that do not alter the course of the run leave the
// target alone.
TEST(ViewerKeys, SpaceRAndNTakeOverFromTheRunUp) {
    using k = viewer_command;
    for (const viewer_command key : {k::SPACE, k::R, k::N}) {
        viewer view = view_at(60, false);
        view.run_up_to = 5000;
        EXPECT_EQ(after_keys(view, {key}).run_up_to, 0u);
    }
    viewer view = view_at(60, false);
    view.run_up_to = 5000;
    EXPECT_EQ(after_keys(view, {k::PLUS, k::S, k::H}).run_up_to, 5000u)
        << "the pace, a save and the keys leave the run-up going";
}

TEST(ViewerPacing, FramesFallDueAtThePaceFromTheOrigin) {
    viewer view = view_at(10, false);
    // At 10 frames a second a frame lasts 100,000,000 ns, counted from frame 100 at 1 s. One
    // nanosecond short of that is still frame 100, so the division rounds down; 2 s after the
    // origin gives 100 + 20 = 120.
    viewer_repace(view, 10, 1'000'000'000);
    EXPECT_EQ(viewer_due_frame(view, 1'000'000'000), 100u);
    EXPECT_EQ(viewer_due_frame(view, 1'099'999'999), 100u);
    EXPECT_EQ(viewer_due_frame(view, 1'100'000'000), 101u);
    EXPECT_EQ(viewer_due_frame(view, 3'000'000'000), 120u);
    // The reading is earlier than the origin, so an unsigned subtraction would wrap to a huge
    // elapsed time. The expected answer is the origin's own frame.
    EXPECT_EQ(viewer_due_frame(view, 500), 100u) << "a clock read before the origin";
    EXPECT_EQ(viewer_next_due_ns(view), 1'100'000'000u);
    // The origin is still frame 100 at 1 s, so the frame after 105 is the sixth from it: 1 s + 6 ×
    // 0.1 s = 1.6 s. Due times are worked out from the origin, not from the previous frame, so
    // rounding does not pile up.
    view.frame = 105;
    EXPECT_EQ(viewer_next_due_ns(view), 1'600'000'000u);
    viewer_repace(view, UNPACED, 2'000'000'000);
    // Unpaced has no schedule: the largest 64-bit value means that there is a frame due whatever
    // number the run has reached.
    EXPECT_EQ(viewer_due_frame(view, 2'000'000'000), UINT64_MAX);
}

TEST(ViewerTitle, TellsSeedFramePaceAndState) {
    char title[192];
    viewer view = view_at(240, false);
    viewer_title(view, title);
    EXPECT_STREQ(title, "flyswarm-lab \u2014 seed 42 \u2014 frame 100 \u2014 240 frames/s");
    view.paused = true;
    view.pace = UNPACED;
    viewer_title(view, title);
    EXPECT_STREQ(title,
                 "flyswarm-lab \u2014 seed 42 \u2014 frame 100 \u2014 unpaced \u2014 paused");
    // The pace stays UNPACED from the step before, so this title joins the unpaced and run-up
    // parts. The seed is the largest 64-bit value, 20 digits, which tries the longest seed text in
    // the buffer.
    view.paused = false;
    view.run_up_to = 5000;
    view.seed = 18446744073709551615ULL;
    viewer_title(view, title);
    EXPECT_STREQ(title, "flyswarm-lab \u2014 seed 18446744073709551615 \u2014 frame 100 \u2014 "
                        "unpaced \u2014 to frame 5000");
}

TEST(StatusLine, TellsTheRunAndTheNumbersOfStats) {
    viewer view = view_at(60, true);
    // The values are near_dung, mean_dung, median_dung, mean_eater and reached. The median, 99.0,
    // is absent from the expected line, and 123.4564 is rounded to three decimals.
    const walk_row numbers{12, 123.4564, 99.0, 200.0, 30};
    char line[256];
    status_text(view, numbers, line, sizeof line);
    EXPECT_STREQ(line, "seed 42  frame 100  60 frames/s  paused  near_dung 12  reached 30  "
                       "mean_dung 123.456  mean_eater 200.000");
    view.paused = false;
    // The size counts the terminating zero: 24 bytes hold 23 characters, ending in the space after
    // 60.
    status_text(view, numbers, line, 24);
    EXPECT_STREQ(line, "seed 42  frame 100  60 ") << "cut to the room there is";
}

TEST(StatusLine, FitsTheWidthByLeavingOutWholeFieldsTheLeastUsefulFirst) {
    viewer view = view_at(60, true);
    view.seed = 12;
    view.frame = 2000000;
    const walk_row numbers{412, 1234.5678, 99.0, 212.25, 430};
    status_fields fields;
    status_fields_of(view, numbers, fields);
    struct row {
        int columns;
        const char* line;
    };
    // 0 columns means no limit. The full line is 111 characters; as room shrinks, mean_eater goes
    // first (91 left), then near_dung (76), mean_dung (56), the pace (43) and reached (30). Seed,
    // frame and the paused mark stay even when they do not fit, as the row for 10 columns shows.
    const row rows[] = {
        {0, "seed 12  frame 2000000  60 frames/s  paused  near_dung 412  reached 430  "
            "mean_dung 1234.568  mean_eater 212.250"},
        {200, "seed 12  frame 2000000  60 frames/s  paused  near_dung 412  reached 430  "
              "mean_dung 1234.568  mean_eater 212.250"},
        {95, "seed 12  frame 2000000  60 frames/s  paused  near_dung 412  reached 430  "
             "mean_dung 1234.568"},
        {79, "seed 12  frame 2000000  60 frames/s  paused  reached 430  mean_dung 1234.568"},
        {70, "seed 12  frame 2000000  60 frames/s  paused  reached 430"},
        {50, "seed 12  frame 2000000  paused  reached 430"},
        {40, "seed 12  frame 2000000  paused"},
        {10, "seed 12  frame 2000000  paused"}, // cut by the writer, never a half field here
    };
    for (const row& r : rows) {
        char line[256];
        status_join(fields, r.columns, line, sizeof line);
        EXPECT_STREQ(line, r.line) << r.columns << " columns";
        // Below 40 the line can be wider than the room, because the 30 characters of the kept
        // fields are not dropped.
        if (r.columns >= 40) {
            EXPECT_LE(std::strlen(line), static_cast<std::size_t>(r.columns)) << r.columns;
        }
    }
}

// The picture the file holds, as colour indices through its palette.
std::vector<std::uint8_t> read_picture(const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        ADD_FAILURE() << path << ": " << image.message;
        return {};
    }
    EXPECT_EQ(image.width, static_cast<unsigned>(SCREEN_WIDTH));
    EXPECT_EQ(image.height, static_cast<unsigned>(SCREEN_HEIGHT));
    // The format has to be set before the buffers are made, because both size macros read it. With
    // a colour map each pixel is one byte, an index into the RGB entries.
    image.format = PNG_FORMAT_RGB_COLORMAP;
    std::vector<std::uint8_t> indices(PNG_IMAGE_SIZE(image));
    std::vector<std::uint8_t> colours(PNG_IMAGE_COLORMAP_SIZE(image));
    EXPECT_TRUE(png_image_finish_read(&image, nullptr, indices.data(), 0, colours.data()));
    std::vector<std::uint8_t> picture(indices.size());
    for (std::size_t i = 0; i < indices.size(); ++i) {
        // The file's palette may be numbered differently from the program's, so each pixel is
        // taken to its RGB value and looked up in PALETTE. A colour not found there leaves -1,
        // stored as 255, which is no palette index and so shows up in the comparison.
        const std::uint8_t* rgb = &colours[3 * std::size_t{indices[i]}];
        int found = -1;
        for (int c = 0; c < 16; ++c) {
            if (rgb[0] == PALETTE[c][0] && rgb[1] == PALETTE[c][1] && rgb[2] == PALETTE[c][2]) {
                found = c;
            }
        }
        picture[i] = static_cast<std::uint8_t>(found);
    }
    return picture;
}

// A fresh folder, removed with whatever is in it however the test ends.
struct temporary_folder {
    std::string path;
    temporary_folder() {
        const char* base = std::getenv("TMPDIR");
        path = std::string(base != nullptr ? base : "/tmp") + "/flyswarm-watch-XXXXXX";
        // mkdtemp replaces the X's inside the string itself. On failure the path is emptied, which
        // the tests check before use and which keeps the destructor from removing anything.
        if (mkdtemp(path.data()) == nullptr) {
            path.clear();
        }
    }
    ~temporary_folder() {
        if (!path.empty()) {
            std::error_code ignored;
            // The form with an error code does not throw, which matters in a destructor. A test
            // that has already removed its folder is fine too.
            std::filesystem::remove_all(path, ignored);
        }
    }
    // A copy would hold the same path, and the first of the two to be destroyed would remove the
    // folder under the other.
    temporary_folder(const temporary_folder&) = delete;
    temporary_folder& operator=(const temporary_folder&) = delete;
};

TEST(SavedPicture, NamedBySeedAndFrame) {
    EXPECT_EQ(saved_picture_name(12, 0), "flyswarm-12-0.png");
    EXPECT_EQ(saved_picture_name(18446744073709551615ULL, 1'000'000'000'000),
              "flyswarm-18446744073709551615-1000000000000.png");
}

TEST(SavedPicture, HoldsTheFramebufferAndLeavesNothingElse) {
    const temporary_folder made;
    const std::string& folder = made.path;
    ASSERT_FALSE(folder.empty());
    use_graphics_backend(HEADLESS);
    ASSERT_TRUE(reference_start(1234));
    reference_frames(500);
    const std::string path = folder + "/" + saved_picture_name(1234, 500);
    std::string error;
    ASSERT_TRUE(save_picture(path, error)) << error;
    // A copy, not a pointer, because the next reference_frames() draws into the same framebuffer
    // and this picture is needed again below.
    const std::vector<std::uint8_t> want(framebuffer_rows(),
                                         framebuffer_rows() + SCREEN_WIDTH * SCREEN_HEIGHT);
    EXPECT_EQ(read_picture(path), want);
    // An older file of the name is replaced; nothing else is left in the folder.
    reference_frames(1);
    ASSERT_TRUE(save_picture(path, error)) << error;
    const std::vector<std::uint8_t> later(framebuffer_rows(),
                                          framebuffer_rows() + SCREEN_WIDTH * SCREEN_HEIGHT);
    EXPECT_EQ(read_picture(path), later);
    // If the two frames looked alike, a second save that wrote nothing would pass unnoticed.
    EXPECT_NE(later, want);
    EXPECT_EQ(unlink(path.c_str()), 0);
    // rmdir refuses a folder that is not empty, so success here proves that the picture was the
    // only file.
    EXPECT_EQ(rmdir(folder.c_str()), 0) << "a temporary file was left beside the picture";
}

TEST(SavedPicture, AFolderThatIsGoneIsToldAndLeavesNoFile) {
    const temporary_folder made;
    const std::string& folder = made.path;
    ASSERT_FALSE(folder.empty());
    ASSERT_EQ(rmdir(folder.c_str()), 0);
    use_graphics_backend(HEADLESS);
    ASSERT_TRUE(reference_start(1));
    const std::string path = folder + "/" + saved_picture_name(1, 0);
    std::string error = "";
    EXPECT_FALSE(save_picture(path, error));
    EXPECT_EQ(error, "No such file or directory");
    struct stat info {};
    // The folder must still be missing: a failed save may not bring it back.
    EXPECT_NE(stat(folder.c_str(), &info), 0);
}

} // namespace
} // namespace flyswarm
