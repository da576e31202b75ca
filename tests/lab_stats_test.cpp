// SPDX-License-Identifier: MIT
// The lab's numbers about the walk: the row arithmetic on chosen positions, the stats file
// against positions recomputed here from the model's own run, and the chosen scenario values.
#include "lab/run.hpp"
#include "lab/scenario_values.hpp"
#include "lab/walk_stats.hpp"
#include "model/model.hpp"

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

// The file's rows, split into fields; CRLF line ends.
std::vector<std::string> read_lines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        EXPECT_TRUE(!line.empty() && line.back() == '\r') << "no CRLF: " << line;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(line);
    }
    return lines;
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
    // A folder of this run's own: two suites at once never share the file.
    std::string folder = ::testing::TempDir() + "lab_stats_test.XXXXXX";
    ASSERT_NE(mkdtemp(folder.data()), nullptr) << folder;
    const std::string path = folder + "/stats.csv";
    struct removed_at_end {
        const std::string &file, &dir;
        ~removed_at_end() {
            std::remove(file.c_str());
            rmdir(dir.c_str());
        }
    } const cleanup{path, folder};
    const std::string command = std::string(FLYSWARM_LAB_BINARY) + " stats --seed 4 --frames " +
                                std::to_string(frames) + " --every " + std::to_string(every) +
                                " --csv " + path;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::vector<std::string> lines = read_lines(path);

    std::vector<std::string> expected{"frame,near_dung,mean_dung,median_dung,mean_eater,reached"};
    ASSERT_TRUE(start_run(seed));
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
            expected.push_back(expected_row(frame, count));
        }
        if (frame == frames) {
            break;
        }
        run_frames(1);
    }
    EXPECT_GT(count, 0) << "the run should reach the dung, or 'reached' is not tested";
    EXPECT_EQ(lines, expected);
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

} // namespace
} // namespace flyswarm
