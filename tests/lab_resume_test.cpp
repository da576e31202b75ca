// SPDX-License-Identifier: MIT
// Reading back an interrupted sweep for --resume: whole rows of this sweep are kept, in order;
// a last line without its line end is left to be run again; anything else refuses the file and
// says which row and which field.
#include "lab/sweep/resume.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace flyswarm {
namespace {

// A small sweep of three runs of 100 frames: seed i + 1, its frames and no chosen values
// identify run i; three results follow.
const std::vector<std::string_view> COLUMNS = {"seed",         "frames",       "overridden",
                                               "half_reached", "most_reached", "final_mean_dung"};
// The first three fields of a row must equal the text that the function in read() gives for that
// run, and the other three are checked as results. That split, COLUMNS and that function have to
// change together.
constexpr std::size_t IDENTIFYING = 3;

// Run i counts from 0 while its seed counts from 1, so run 0 gives "1,100,". The comma at the end
// opens the third field, an empty overridden; it does not close the second.
resumed_sweep read(const std::string& file) {
    return read_resumed(file, COLUMNS, IDENTIFYING, 3, 100, [](std::uint64_t i) {
        return std::to_string(i + 1) + ",100,";
    });
}

// This has to stay COLUMNS joined by commas. Otherwise the reader takes every file built here for
// something other than a sweep's CSV and the row cases never reach their rows.
const std::string HEADER = "seed,frames,overridden,half_reached,most_reached,final_mean_dung";

// Header and rows joined with the line end `end`.
std::string file(const std::vector<std::string>& rows, const std::string& end = "\r\n") {
    // Each line gets its end, the last one included, so the result is always a finished file.
    // Cases that need a cut line append the fragment by hand.
    std::string text = HEADER + end;
    for (const std::string& row : rows) {
        text += row + end;
    }
    return text;
}

struct resume_case {
    const char* what;
    std::string text;
    std::uint64_t rows;      // accepted rows, when `error` is empty
    std::size_t kept;        // the bytes kept, when `error` is empty
    // The line end found in the file. The header's own end settles it for the rows that follow,
    // and a file with no header yet counts as CRLF.
    line_end ends;
    const char* error;       // a part of the refusal, or "" for a file that is accepted
};

// Without this a failing case would be printed by googletest as the raw bytes of the struct.
void PrintTo(const resume_case& c, std::ostream* out) {
    *out << c.what;
}

// Half reached at frame 40, most at frame 90. ROW2 leaves both empty, which is accepted;
// most_reached alone is refused.
const std::string ROW1 = "1,100,,40,90,1.500";
const std::string ROW2 = "2,100,,,,310.250";

std::vector<resume_case> cases() {
    // The header is 64 characters and the rows 18 and 16, so with CRLF this is 66 + 20 + 18 = 104
    // bytes, and with LF 65 + 19 + 17 = 101. With "3,100,,5" appended the text has 112 bytes, but
    // 104 are still what is kept: the count stops after the last finished line.
    const std::string whole = file({ROW1, ROW2});
    const std::string lf = file({ROW1, ROW2}, "\n");
    return {
        {"an empty file", "", 0, 0, line_end::crlf, ""},
        {"a header alone", file({}), 0, HEADER.size() + 2, line_end::crlf, ""},
        {"two whole rows", whole, 2, whole.size(), line_end::crlf, ""},
        {"two whole rows with LF line ends", lf, 2, lf.size(), line_end::lf, ""},
        {"a last line never finished", whole + "3,100,,5", 2, whole.size(), line_end::crlf, ""},
        {"a last line cut between CR and LF", whole + "3,100,,5,6,7.000\r", 2, whole.size(),
         line_end::crlf, ""},
        {"every run of the sweep", file({ROW1, ROW2, "3,100,,0,0,0.000"}), 3,
         file({ROW1, ROW2, "3,100,,0,0,0.000"}).size(), line_end::crlf, ""},
        {"a row ending in LF in a CRLF file", HEADER + "\r\n" + ROW1 + "\n", 0, 0,
         line_end::crlf, "row 1 does not end in CRLF"},
        {"a row ending in CRLF in an LF file", HEADER + "\n" + ROW1 + "\r\n", 0, 0, line_end::lf,
         "row 1 does not end in LF"},
        {"a carriage return inside a row", file({"1,100,,40\r,90,1.500"}), 0, 0, line_end::crlf,
         "row 1 does not end in CRLF"},
        {"another number of frames", file({ROW1, "2,101,,,,310.250"}), 0, 0, line_end::crlf,
         "row 2 is not the next run of this sweep: its frames is '101', this sweep's is '100'"},
        {"a run out of order", file({ROW2}), 0, 0, line_end::crlf, "its seed is '2'"},
        {"chosen values of another sweep", file({"1,100,hunger,40,90,1.500"}), 0, 0,
         line_end::crlf, "its overridden is 'hunger', this sweep's is ''"},
        {"a garbage line", file({ROW1, "garbage"}), 0, 0, line_end::crlf,
         "row 2 has 1 fields, not 6"},
        {"a field too many", file({ROW1 + ",9"}), 0, 0, line_end::crlf,
         "row 1 has 7 fields, not 6"},
        {"a half_reached that is not a number", file({"1,100,,4x,90,1.500"}), 0, 0,
         line_end::crlf, "its half_reached is '4x'"},
        {"a half_reached with a leading zero", file({"1,100,,040,90,1.500"}), 0, 0,
         line_end::crlf, "its half_reached is '040'"},
        {"a half_reached past the frames", file({"1,100,,101,,1.500"}), 0, 0, line_end::crlf,
         "its half_reached is '101', not a frame from 0 to 100"},
        {"a most_reached with a sign", file({"1,100,,40,+90,1.500"}), 0, 0, line_end::crlf,
         "its most_reached is '+90'"},
        {"most_reached before half_reached", file({"1,100,,40,39,1.500"}), 0, 0,
         line_end::crlf, "its most_reached '39' comes before its half_reached"},
        {"most_reached without half_reached", file({"1,100,,,39,1.500"}), 0, 0,
         line_end::crlf, "its most_reached '39' comes before its half_reached"},
        {"a distance with two decimals", file({"1,100,,40,90,1.50"}), 0, 0, line_end::crlf,
         "its final_mean_dung is '1.50', not a distance with three decimals"},
        {"a distance with a leading zero", file({"1,100,,40,90,01.500"}), 0, 0, line_end::crlf,
         "its final_mean_dung is '01.500'"},
        {"a negative distance", file({"1,100,,40,90,-1.500"}), 0, 0, line_end::crlf,
         "its final_mean_dung is '-1.500'"},
        {"an empty distance", file({"1,100,,40,90,"}), 0, 0, line_end::crlf,
         "its final_mean_dung is ''"},
        {"more rows than the sweep has runs",
         file({ROW1, ROW2, "3,100,,0,0,0.000", "4,100,,0,0,0.000"}), 0, 0, line_end::crlf,
         "row 4 is beyond the 3 runs of this sweep"},
        {"another file's header", "frame,near_dung\r\n" + ROW1 + "\r\n", 0, 0, line_end::crlf,
         "not a sweep's CSV file"},
        {"a header that never ended", HEADER, 0, 0, line_end::crlf, "not a sweep's CSV file"},
        {"a control character is not echoed", file({"1\x1b[2J,100,,40,90,1.500"}), 0, 0,
         line_end::crlf, "its seed is '1?[2J'"},
    };
}

class Resume : public ::testing::TestWithParam<resume_case> {};

TEST_P(Resume, KeepsWholeRowsOfThisSweepOrSaysWhatDiffers) {
    const resume_case& c = GetParam();
    const resumed_sweep got = read(c.text);
    // A refused file is judged by its message alone, so the zeros and the line end in those cases
    // are not compared with anything.
    if (std::string(c.error).empty()) {
        EXPECT_EQ(got.error, "");
        EXPECT_EQ(got.rows, c.rows);
        EXPECT_EQ(got.bytes, c.kept);
        EXPECT_EQ(got.ends, c.ends);
    } else {
        // Only a part is looked for, so the wording around it may change without breaking the
        // case.
        EXPECT_NE(got.error.find(c.error), std::string::npos)
            << "the refusal: " << got.error;
        // The message quotes text from the file, and must stay on one line even so.
        EXPECT_EQ(got.error.find('\n'), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, Resume, ::testing::ValuesIn(cases()));

TEST(Resume, AQuotedFieldIsCutShort) {
    // The seed field is 5,000 digits long. The message must stay under 200 characters and show by
    // the dots before the closing quote that the value was cut.
    const resumed_sweep got = read(file({std::string(5000, '7') + ",100,,,,0.000"}));
    EXPECT_LT(got.error.size(), 200u) << got.error;
    EXPECT_NE(got.error.find("...'"), std::string::npos) << got.error;
}

// The rows --resume runs again: the last kept one and two distinct others, in order, inside
// the kept rows; which two depends on the content, so that over many files every row is
// checked by some.
TEST(ResumeRerun, TheLastRowAndTwoOthersChosenByTheContent) {
    EXPECT_EQ(rows_to_check("h\n", 0), std::vector<std::uint64_t>{});
    EXPECT_EQ(rows_to_check("h\na\n", 1), std::vector<std::uint64_t>{0});
    // With three rows the last and two others are all there are, so the content has no say. Fewer
    // rows give fewer numbers, never a repeated one.
    EXPECT_EQ(rows_to_check("h\na\nb\nc\n", 3), (std::vector<std::uint64_t>{0, 1, 2}));
    constexpr std::uint64_t ROWS = 20;
    std::vector<bool> seen(ROWS, false);
    // Each text picks 2 of the 19 rows before the last, so 400 texts make 800 picks, about 42 for
    // each row if they fall evenly. A row left out altogether points to a lopsided choice.
    for (int variant = 0; variant < 400; ++variant) {
        const std::string text = "header\n" + std::to_string(variant) + "\n";
        const std::vector<std::uint64_t> rows = rows_to_check(text, ROWS);
        // This has to stop the test, since the lines below index three elements.
        ASSERT_EQ(rows.size(), 3u) << text;
        EXPECT_LT(rows[0], rows[1]) << text;
        EXPECT_LT(rows[1], rows[2]) << text;
        EXPECT_EQ(rows[2], ROWS - 1) << text;
        seen[rows[0]] = seen[rows[1]] = true;
    }
    // Ends at row 18: row 19 is the last one, which every text has already been required to
    // include.
    for (std::uint64_t row = 0; row + 1 < ROWS; ++row) {
        EXPECT_TRUE(seen[row]) << "row " << row << " is never checked";
    }
}

TEST(ResumeRerun, AKeptRowAndItsDifferenceFromTheRun) {
    const std::string kept = "seed,frames\n1,100,,40,90,1.500\r\n2,100,,,,310.250\r\n";
    // Rows count from 0 after the header, and the line end stays part of the row.
    EXPECT_EQ(kept_row(kept, 0), "1,100,,40,90,1.500\r\n");
    EXPECT_EQ(kept_row(kept, 1), "2,100,,,,310.250\r\n");
    EXPECT_EQ(rerun_difference("2,100,,,,310.250\r\n", "2,100,,,,310.250\r\n"), "");
    // The names here are not those of COLUMNS, where the sixth field is final_mean_dung; the
    // function is given two rows and no column list. The values are quoted without their line end.
    EXPECT_EQ(rerun_difference("1,100,,,,9310.250\n", "1,100,,,,310.250\n"),
              "its dung_y is '9310.250', the run gives '310.250'");
}

} // namespace
} // namespace flyswarm
