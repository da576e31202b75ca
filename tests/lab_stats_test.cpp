// SPDX-License-Identifier: MIT
// The lab's numbers about the walk: the row arithmetic on chosen positions, the stats and trace
// files against positions recomputed here from the model's own run, the chosen scenario values
// and the one number parser.
#include "lab/run/csv_row.hpp"
#include "lab/run/numbers.hpp"
#include "lab/run/run.hpp"
#include "lab/run/scenario_values.hpp"
#include "lab/run/walk_stats.hpp"
#include "lab/words/options.hpp"
#include "lab/words/usage.hpp"
#include "model/model.hpp"

#include "reference_run.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <string>
#include <unistd.h>
#include <vector>

#ifndef FLYSWARM_LAB_BINARY
#error "FLYSWARM_LAB_BINARY comes from the build"
#endif

namespace flyswarm {
namespace {

walk_tracker WALK;

void place(const std::vector<std::pair<int, int>>& flies) {
    PIXNUMBER = static_cast<std::int16_t>(flies.size());
    for (std::size_t i = 0; i < flies.size(); ++i) {
        PIXELS[static_cast<int>(i) + 1] =
            PIXOBJECT{static_cast<std::int16_t>(flies[i].first),
                      static_cast<std::int16_t>(flies[i].second), PIXCOLOR};
    }
}

struct row_case {
    const char* what;
    std::vector<std::pair<int, int>> flies; // the dung is at (100, 100), the eater at (0, 0)
    int near_dung;
    double mean_dung, median_dung;
    int reached;
};

void PrintTo(const row_case& c, std::ostream* os) {
    *os << c.what;
}

class WalkRow : public ::testing::TestWithParam<row_case> {};

TEST_P(WalkRow, CountsAndDistances) {
    const row_case& c = GetParam();
    SHITX = 100;
    SHITY = 100;
    ENEMYX = 0;
    ENEMYY = 0;
    place(c.flies);
    walk_start(WALK);
    const walk_row row = walk_measure(WALK);
    EXPECT_EQ(row.near_dung, c.near_dung);
    EXPECT_DOUBLE_EQ(row.mean_dung, c.mean_dung);
    EXPECT_DOUBLE_EQ(row.median_dung, c.median_dung);
    EXPECT_EQ(row.reached, c.reached);
    double eater = 0;
    for (const auto& [x, y] : c.flies) {
        eater += std::hypot(x, y);
    }
    EXPECT_DOUBLE_EQ(row.mean_eater, eater / static_cast<double>(c.flies.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WalkRow,
    ::testing::Values(
        // 6-8-10: a fly exactly 10 px away is near; 11 px is not.
        row_case{"near limit", {{106, 108}, {111, 100}}, 1, 10.5, 10.5, 0},
        // On the dung and one px beside it have reached it; one px diagonally (1.414) has not.
        row_case{
            "reach limit", {{100, 100}, {101, 100}, {101, 101}}, 3, (1 + std::sqrt(2.0)) / 3, 1, 2},
        // Odd count: the middle value; the order of the flies does not matter.
        row_case{"odd median", {{130, 100}, {100, 103}, {100, 190}}, 1, 41, 30, 0},
        // Even count: the mean of the two middle values, 4 and 30.
        row_case{
            "even median", {{100, 96}, {130, 100}, {100, 200}, {101, 100}}, 2, 135.0 / 4, 17, 1}),
    [](const auto& test) {
        std::string name = test.param.what;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

TEST(WalkRow, ReachedStaysCountedOnceAFlyHasLeft) {
    SHITX = 50;
    SHITY = 50;
    place({{50, 51}, {80, 80}});
    walk_start(WALK);
    EXPECT_EQ(WALK.reached, 1);
    place({{90, 90}, {80, 80}}); // the first fly walks away
    walk_frame(WALK);
    EXPECT_EQ(walk_measure(WALK).reached, 1);
    place({{50, 50}, {50, 49}}); // it comes back, and the second arrives
    walk_frame(WALK);
    EXPECT_EQ(WALK.reached, 2);
}

TEST(WalkRow, DistancesUseThePointWhateverTheLocale) {
    char text[32];
    format_distance(2.0 / 3.0, text);
    EXPECT_STREQ(text, "0.667");
    format_distance(1234.5, text);
    EXPECT_STREQ(text, "1234.500");
}

// The file's rows; LF line ends, or CRLF where asked.
std::vector<std::string> read_lines(const std::string& path, bool crlf = false) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        const bool has_cr = !line.empty() && line.back() == '\r';
        EXPECT_EQ(has_cr, crlf) << "line end of: " << line;
        if (has_cr) {
            line.pop_back();
        }
        lines.push_back(line);
    }
    return lines;
}

// Runs the real lab; the rows of the file it wrote, in a folder of this run's own, so that two
// suites at once never share the file.
std::vector<std::string> lab_rows(const std::string& arguments, bool crlf = false) {
    std::string folder = ::testing::TempDir() + "lab_stats_test.XXXXXX";
    if (mkdtemp(folder.data()) == nullptr) {
        ADD_FAILURE() << "cannot make " << folder;
        return {};
    }
    const std::string path = folder + "/rows.csv";
    const std::string command =
        std::string(FLYSWARM_LAB_BINARY) + " " + arguments + " --csv " + path;
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::vector<std::string> lines = read_lines(path, crlf);
    std::remove(path.c_str());
    rmdir(folder.c_str());
    return lines;
}

constexpr const char* RUN_HEADER = "seed,frames,start_x,start_y,dung_x,dung_y,eater_x,eater_y,"
                                   "flies,smell,hunger,fear,overridden,";

// The run's columns as this test writes them from the model's scenario values.
std::string run_fields(std::uint64_t seed, std::uint64_t frames, const char* overridden) {
    char text[200];
    std::snprintf(text, sizeof text, "%llu,%llu,%d,%d,%d,%d,%d,%d,%d,%d,%.1f,%.1f,%s,",
                  static_cast<unsigned long long>(seed), static_cast<unsigned long long>(frames),
                  BEGINX, BEGINY, SHITX, SHITY, ENEMYX, ENEMYY, PIXNUMBER, SENS, HUNGRY, FEAR,
                  overridden);
    return text;
}

// The row as this test computes it from PIXELS, with its own arithmetic.
std::string expected_row(std::uint64_t frame, int reached) {
    std::vector<double> dung;
    double eater = 0;
    int near = 0;
    for (int i = 1; i <= PIXNUMBER; ++i) {
        const double d = std::hypot(PIXELS[i].X - SHITX, PIXELS[i].Y - SHITY);
        dung.push_back(d);
        near += d <= 10.0 ? 1 : 0;
        eater += std::hypot(PIXELS[i].X - ENEMYX, PIXELS[i].Y - ENEMYY);
    }
    std::sort(dung.begin(), dung.end());
    const std::size_t n = dung.size();
    const double median = n % 2 == 1 ? dung[n / 2] : (dung[n / 2 - 1] + dung[n / 2]) / 2;
    double sum = 0;
    for (const double d : dung) {
        sum += d;
    }
    char text[200];
    std::snprintf(text, sizeof text, "%llu,%d,%.3f,%.3f,%.3f,%d",
                  static_cast<unsigned long long>(frame), near, sum / static_cast<double>(n),
                  median, eater / static_cast<double>(n), reached);
    return text;
}

TEST(StatsFile, RowsMatchThePositionsOfTheSameRun) {
    // Seed 4: 242 flies (an even count) with hungry flies that reach the dung within the run.
    const std::uint64_t seed = 4;
    const std::uint64_t frames = 1500, every = 200;
    const std::vector<std::string> lines = lab_rows(
        "stats --seed 4 --frames " + std::to_string(frames) + " --every " + std::to_string(every));

    std::vector<std::string> expected{std::string(RUN_HEADER) +
                                      "frame,near_dung,mean_dung,median_dung,mean_eater,reached"};
    CHOSEN = {};
    ASSERT_TRUE(reference_start(seed));
    const std::string run = run_fields(seed, frames, "");
    std::vector<bool> reached(static_cast<std::size_t>(PIXNUMBER) + 1, false);
    int count = 0;
    for (std::uint64_t frame = 0;; ++frame) {
        for (int i = 1; i <= PIXNUMBER; ++i) {
            const int dx = PIXELS[i].X - SHITX, dy = PIXELS[i].Y - SHITY;
            if (dx * dx + dy * dy <= 1 && !reached[static_cast<std::size_t>(i)]) {
                reached[static_cast<std::size_t>(i)] = true;
                ++count;
            }
        }
        if (frame % every == 0 || frame == frames) {
            expected.push_back(run + expected_row(frame, count));
        }
        if (frame == frames) {
            break;
        }
        reference_frames(1);
    }
    EXPECT_GT(count, 0) << "the run should reach the dung, or 'reached' is not tested";
    EXPECT_EQ(lines, expected);
}

// Chosen values reach the run and its rows; --crlf ends every row with CRLF.
TEST(StatsFile, ChosenValuesAreInForceAndNamed) {
    const std::vector<std::string> lines =
        lab_rows("stats --seed 12 --frames 3 --start 7,300 --hunger 0.5 --crlf", true);
    CHOSEN = {};
    CHOSEN.start = scenario_point{7, 300};
    CHOSEN.hunger_tenths = 5;
    ASSERT_TRUE(reference_start(12));
    CHOSEN = {};
    ASSERT_EQ(BEGINX, 7);
    const std::string run = run_fields(12, 3, "start hunger");
    ASSERT_EQ(lines.size(), 5u);
    for (std::size_t i = 1; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].rfind(run, 0), 0u) << lines[i] << "\nexpected to begin " << run;
    }
}

// Each fly where the model put it, at frames 0, K, 2K, ... and N, in the model's own run.
TEST(TraceFile, RowsAreTheFliesOfTheSameRun) {
    const std::uint64_t seed = 8, frames = 250, every = 100;
    const std::vector<std::string> lines =
        lab_rows("trace --seed 8 --frames 250 --every 100 --flies 37 --eater 250,200");

    std::vector<std::string> expected{std::string(RUN_HEADER) + "frame,fly,x,y"};
    CHOSEN = {};
    CHOSEN.flies = 37;
    CHOSEN.eater = scenario_point{250, 200};
    ASSERT_TRUE(reference_start(seed));
    CHOSEN = {};
    ASSERT_EQ(PIXNUMBER, 37);
    const std::string run = run_fields(seed, frames, "eater flies");
    int moved = 0;
    for (std::uint64_t frame = 0;; ++frame) {
        if (frame % every == 0 || frame == frames) {
            for (int i = 1; i <= PIXNUMBER; ++i) {
                expected.push_back(run + std::to_string(frame) + "," + std::to_string(i) + "," +
                                   std::to_string(PIXELS[i].X) + "," + std::to_string(PIXELS[i].Y));
                moved += PIXELS[i].X != BEGINX || PIXELS[i].Y != BEGINY;
            }
        }
        if (frame == frames) {
            break;
        }
        reference_frames(1);
    }
    EXPECT_GT(moved, 0) << "the flies should have left the start point";
    EXPECT_EQ(lines.size(), 1u + 4u * 37u);
    EXPECT_EQ(lines, expected);
}

// The flies where they stand, as one number: two runs at the same frame must agree on it.
std::uint64_t flies_hash() {
    std::uint64_t hash = 1469598103934665603ULL;
    for (int i = 1; i <= PIXNUMBER; ++i) {
        for (const int value : {static_cast<int>(PIXELS[i].X), static_cast<int>(PIXELS[i].Y)}) {
            hash = (hash ^ static_cast<std::uint64_t>(value)) * 1099511628211ULL;
        }
    }
    return hash;
}

struct sample_case {
    std::uint64_t from, until, every;
    std::vector<std::uint64_t> rows;
};

// sample calls at the frame the run stands on, every K-th frame and frame N, each once, with the
// run's flies and walk numbers at that frame; advance steps as many frames of the same run.
TEST(SeededRun, SampleCallsAtTheStartEveryKthFrameAndTheLast) {
    const std::vector<sample_case> cases{
        {0, 0, 1, {0}},          {0, 4, 1, {0, 1, 2, 3, 4}},
        {0, 9, 3, {0, 3, 6, 9}}, {0, 10, 3, {0, 3, 6, 9, 10}},
        {0, 5, 100, {0, 5}},     {4, 10, 4, {4, 8, 10}},
        {7, 3, 2, {7}},
    };
    scenario_choice choice;
    choice.flies = 60;
    choice.hunger_tenths = 9;
    choice.dung = scenario_point{60, 60};
    choice.start = scenario_point{64, 64};
    // The reference: the program's frames and the walk's count, frame by frame.
    std::vector<std::uint64_t> hashes;
    std::vector<int> reached;
    CHOSEN = choice;
    ASSERT_TRUE(reference_start(21));
    CHOSEN = {};
    walk_start(WALK);
    for (std::uint64_t frame = 0; frame <= 10; ++frame) {
        if (frame > 0) {
            reference_frames(1);
            walk_frame(WALK);
        }
        hashes.push_back(flies_hash());
        reached.push_back(WALK.reached);
    }
    ASSERT_GT(reached.back(), reached.front()) << "the walk's count is not tested";
    static seeded_run run;
    for (const sample_case& c : cases) {
        SCOPED_TRACE("from " + std::to_string(c.from) + " until " + std::to_string(c.until) +
                     " every " + std::to_string(c.every));
        ASSERT_TRUE(start_run(run, 21, choice));
        advance(run, c.from);
        ASSERT_EQ(run.frame, c.from);
        std::vector<std::uint64_t> rows, frames;
        sample(
            run, c.until, c.every,
            [&](seeded_run& at) {
                rows.push_back(at.frame);
                EXPECT_EQ(flies_hash(), hashes[at.frame]) << "frame " << at.frame;
                EXPECT_EQ(at.walk.reached, reached[at.frame]) << "frame " << at.frame;
            },
            [&](seeded_run& at) { frames.push_back(at.frame); });
        EXPECT_EQ(rows, c.rows);
        std::vector<std::uint64_t> stepped;
        for (std::uint64_t frame = c.from + 1; frame <= c.until; ++frame) {
            stepped.push_back(frame);
        }
        EXPECT_EQ(frames, stepped);
        EXPECT_EQ(run.frame, std::max(c.from, c.until));
    }
}

TEST(ScenarioChoice, ValuesGoInPlaceAfterTheDrawsAndTheStreamGoesOn) {
    draw_scenario(99);
    const std::int16_t sens = SENS, beginx = BEGINX;
    const double next = RANDOMREAL();

    draw_scenario(99);
    scenario_choice choice;
    choice.dung = scenario_point{498, 463};
    choice.flies = 1;
    choice.hunger_tenths = 3;
    apply_choice(choice);
    EXPECT_EQ(RANDOMDRAWS(), 10u);
    EXPECT_EQ(SHITX, 498);
    EXPECT_EQ(SHITY, 463);
    EXPECT_EQ(PIXNUMBER, 1);
    EXPECT_EQ(HUNGRY, 3 / 10.0);
    EXPECT_EQ(SENS, sens);
    EXPECT_EQ(BEGINX, beginx);
    EXPECT_EQ(RANDOMREAL(), next);
}

TEST(ScenarioChoice, ParsesOnlyValuesInTheirRanges) {
    EXPECT_EQ(parse_tenths("0.1,.5,0.90"), (std::vector<int>{1, 5, 9}));
    EXPECT_EQ(parse_flies("1,250,499"), (std::vector<int>{1, 250, 499}));
    for (const char* bad : {"", "0", "0.0", "1", "1.0", "0.05", "0.15", "0.1,", ",0.1", "-0.1",
                            " 0.1", "0.1 ", "0,1"}) {
        EXPECT_TRUE(parse_tenths(bad).empty()) << "'" << bad << "'";
    }
    for (const char* bad : {"", "0", "500", "-1", "+5", "1,,2", "1.0"}) {
        EXPECT_TRUE(parse_flies(bad).empty()) << "'" << bad << "'";
    }
    ASSERT_TRUE(parse_point("1,1").has_value());
    EXPECT_EQ(parse_point("498,463")->x, 498);
    for (const char* bad : {"", "0,5", "499,5", "5,0", "5,464", "5", "5,", ",5", "5,5,5", "a,b"}) {
        EXPECT_FALSE(parse_point(bad).has_value()) << "'" << bad << "'";
    }
}

// Every number on the command line is read one way: plain decimal digits.
TEST(Numbers, OnlyPlainDecimalDigits) {
    EXPECT_EQ(parse_decimal("0"), 0u);
    EXPECT_EQ(parse_decimal("010"), 10u); // never octal
    EXPECT_EQ(parse_decimal("18446744073709551615"), 18446744073709551615u);
    for (const char* bad : {"", "0x10", "+5", "-1", " 5", "5 ", "1e3", "1.0",
                            "18446744073709551616", "99999999999999999999", "\xd9\xa3"}) {
        EXPECT_FALSE(parse_decimal(bad).has_value()) << "'" << bad << "'";
    }
}

// A title pasted from a window gives its seed; nothing else that merely holds digits does.
TEST(Numbers, ASeedOrAPastedTitle) {
    struct title_case {
        const char* text;
        std::optional<std::uint64_t> seed;
    } cases[] = {
        {"12", 12},
        {"flyswarm \u2014 seed 1766404800123456789", 1766404800123456789u},
        {"flyswarm \u2014 seed 12 \u00b7 frame 51234", 12},
        {"  flyswarm \u2014 seed 12 \u00b7 frame 51234\n", 12},
        {"flyswarm-lab \u2014 seed 7 \u2014 frame 3 \u2014 60 frames/s \u2014 paused", 7},
        {"_NET_WM_NAME(UTF8_STRING) = \"flyswarm \u2014 seed 12 \u00b7 frame 9\"", 12},
        {"WM_NAME(COMPOUND_TEXT) = \"flyswarm \u2014 seed 12\"", 12},
        {"flyswarm \u2014 seed 12x", std::nullopt},
        {"flyswarm \u2014 seed ", std::nullopt},
        {"flyswarm \u2014 seed 18446744073709551616", std::nullopt},
        {"seed 12", std::nullopt},
        {"frame 51234", std::nullopt},
        {" 12", std::nullopt},
    };
    for (const title_case& c : cases) {
        EXPECT_EQ(parse_seed_or_title(c.text), c.seed) << "'" << c.text << "'";
    }
}

// What an error line shows of a value: one line, at most about 80 characters of it.
TEST(Numbers, ShownValuesStayOnOneShortLine) {
    EXPECT_EQ(shown("45"), "'45'");
    EXPECT_EQ(shown("a\nb\x1b[2J"), "'a\\x0ab\\x1b[2J'");
    const std::string shown_long = shown(std::string(100'000, 'x'));
    EXPECT_EQ(shown_long, "'" + std::string(80, 'x') + "...'");
}

// A slip of the keys: a letter added, dropped, changed, or two swapped, each counts one.
TEST(Usage, SlipsAreCountedAndTheNearestNameFound) {
    struct distance_case {
        const char* a;
        const char* b;
        std::size_t distance;
    } cases[] = {{"record", "record", 0},  {"recrod", "record", 1}, {"recod", "record", 1},
                 {"recorde", "record", 1}, {"rekord", "record", 1}, {"rceodr", "record", 2},
                 {"", "watch", 5},         {"watch", "", 5},        {"stats", "sweep", 4}};
    for (const distance_case& c : cases) {
        EXPECT_EQ(edit_distance(c.a, c.b), c.distance) << c.a << " / " << c.b;
    }
    const std::vector<std::string> names{"watch", "record", "stats", "sweep", "trace"};
    EXPECT_EQ(nearest_name("rceodr", names), "record");
    EXPECT_EQ(nearest_name("wacth", names), "watch");
    EXPECT_EQ(nearest_name("swep", names), "sweep");
    EXPECT_EQ(nearest_name("paint", names), "");
    EXPECT_EQ(nearest_name("ab", names), "");
}

// An error line is one printable line however the message came.
TEST(Usage, OneLineEscapesAndCuts) {
    EXPECT_EQ(one_line("plain"), "plain");
    EXPECT_EQ(one_line("two\nlines\r\x1b[31m\x7f"), "two\\x0alines\\x0d\\x1b[31m\\x7f");
    const std::string cut = one_line(std::string(100'000, 'y'));
    EXPECT_LT(cut.size(), 500u);
    EXPECT_TRUE(cut.ends_with("...")) << cut.substr(cut.size() - 10);
}

} // namespace
} // namespace flyswarm
