// SPDX-License-Identifier: MIT
// The still picture on the framebuffer alone: border, legend, banner and marks, each pixel
// where it belongs and in its colour, and the order in which the marks cover each other.
#include "display/setup.hpp"
#include "model/model.hpp"
#include "platform/font8x8.hpp"
#include "platform/graphics.hpp"
#include "scenario_fixture.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <unistd.h>

namespace flyswarm {
namespace {

// The labels in code page 866, the readable text beside each.
const std::string FLIES = "\x8C\xE3\xE5\xA8: ";                         // Мухи:
const std::string DUNG = "\x83\xAE\xA2\xAD\xAE: ";                      // Говно:
const std::string EATER = "\x8C\xE3\xE5\xAE\xA5\xA4: ";                 // Мухоед:
const std::string COUNT = "\x8A\xAE\xAB-\xA2\xAE \xAC\xE3\xE5: ";       // Кол-во мух:
const std::string SMELL = "\x87\xA0\xAF\xA0\xE5 \xA3\xAE\xA2\xAD\xA0:"; // Запах говна:
const std::string HUNGER = "\x83\xAE\xAB\xAE\xA4 \xAC\xE3\xE5: ";       // Голод мух:
const std::string FRIGHT = "\x91\xE2\xE0\xA0\xE5 \xAC\xE3\xE5: ";       // Страх мух:

void draw(const scenario& s) {
    CLOSEGRAPH();
    use_graphics_backend(HEADLESS);
    set_scenario(s);
    draw_setup();
}

const scenario TYPICAL = {7, 300, 250, 200, 123, 456, 100, 5, 0.1, 0.9};

struct line_case {
    const char* name;
    scenario s;
    int line;
    std::string bytes;
};

// Test names show the case, not its bytes.
void PrintTo(const line_case& c, std::ostream* out) {
    *out << c.name << ", line " << c.line;
}

class LegendText : public ::testing::TestWithParam<line_case> {};

TEST_P(LegendText, LabelThenValue) {
    const line_case& c = GetParam();
    set_scenario(c.s);
    EXPECT_EQ(std::string(legend_text(c.line).view()), c.bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, LegendText,
    ::testing::Values(
        line_case{"start_without_leading_blanks", TYPICAL, 1, FLIES + "7,300"},
        line_case{"dung", TYPICAL, 2, DUNG + "250,200"},
        line_case{"fly_eater_longest", TYPICAL, 3, EATER + "123,456"},
        line_case{"count_of_one_hundred", TYPICAL, 4, COUNT + "100"},
        line_case{"smell_without_a_blank", TYPICAL, 5, SMELL + "5"},
        line_case{"hunger_one_tenth", TYPICAL, 6, HUNGER + "0.1"},
        line_case{"fear_nine_tenths", TYPICAL, 7, FRIGHT + "0.9"},
        line_case{"smelliest", {1, 1, 1, 1, 1, 1, 1, 999, 0.5, 0.3}, 5, SMELL + "999"},
        line_case{"one_fly", {1, 1, 1, 1, 1, 1, 1, 999, 0.5, 0.3}, 4, COUNT + "1"},
        line_case{"corner_start", {498, 463, 1, 1, 1, 1, 1, 999, 0.5, 0.3}, 1, FLIES + "498,463"},
        line_case{"hunger_half", {1, 1, 1, 1, 1, 1, 1, 999, 0.5, 0.3}, 6, HUNGER + "0.5"},
        line_case{"fear_three_tenths", {1, 1, 1, 1, 1, 1, 1, 999, 0.5, 0.3}, 7, FRIGHT + "0.3"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(LegendText, LongestLinesHaveFifteenBytes) {
    set_scenario(TYPICAL);
    EXPECT_EQ(legend_text(3).size, 15);
    EXPECT_EQ(legend_text(4).size, 15);
    set_scenario({1, 1, 1, 1, 1, 1, 1, 100, 0.5, 0.3});
    EXPECT_EQ(legend_text(5).size, 15);
    for (int k = 1; k <= 9; ++k) {
        set_scenario({1, 1, 1, 1, 1, 1, 1, 1, k / 10.0, (10 - k) / 10.0});
        EXPECT_EQ(std::string(legend_text(6).view()), HUNGER + "0." + std::to_string(k));
        EXPECT_EQ(std::string(legend_text(7).view()), FRIGHT + "0." + std::to_string(10 - k));
    }
}

// The cell of each byte of the text at (x, y): glyph pixels in the colour, the rest black.
void expect_text_at(int x, int y, std::string_view text, int colour) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto& glyph = FONT8X8[static_cast<unsigned char>(text[i])];
        for (int row = 0; row < 8; ++row) {
            for (int col = 0; col < 8; ++col) {
                const bool ink = (glyph[row] >> (7 - col)) & 1;
                ASSERT_EQ(GETPIXEL(x + 8 * static_cast<int>(i) + col, y + row), ink ? colour : 0)
                    << "byte " << i << " of a text at " << x << "," << y;
            }
        }
    }
}

TEST(SetupPicture, LegendLinesAreGlyphCellsInTheirColours) {
    draw(TYPICAL);
    const int colours[7] = {7, 6, 2, 7, 7, 7, 7};
    for (int line = 1; line <= 7; ++line) {
        const int top = 8 + 16 * (line - 1);
        const legend_line text = legend_text(line);
        expect_text_at(505, top, text.view(), colours[line - 1]);
        // Right of the text, to the screen edge, and the gap below it stay black.
        for (int y = top; y < top + 16; ++y) {
            for (int x = y < top + 8 ? 505 + 8 * text.size : 501; x < SCREEN_WIDTH; ++x) {
                ASSERT_EQ(GETPIXEL(x, y), 0) << "line " << line << " at " << x << "," << y;
            }
        }
    }
    // The fifteen-byte fly-eater line's last cell, x = 617 ... 624, has ink; right of it
    // everything is black (checked above).
    bool ink_in_last_cell = false;
    for (int y = 40; y < 48; ++y) {
        for (int x = 617; x <= 624; ++x) {
            ink_in_last_cell = ink_in_last_cell || GETPIXEL(x, y) != 0;
        }
    }
    EXPECT_TRUE(ink_in_last_cell);
}

TEST(SetupPicture, BannerIsOneLineOfAtMostSixtyOneBytes) {
    draw(TYPICAL);
    const std::string_view banner = banner_text();
    EXPECT_LE(banner.size(), 61u);
    EXPECT_GE(banner.size(), 10u);
    expect_text_at(8, 470, banner, 7);
    // Below the arena nothing else is drawn.
    for (int y = 466; y < SCREEN_HEIGHT; ++y) {
        for (int x = 0; x < SCREEN_WIDTH; ++x) {
            const bool in_banner =
                y >= 470 && y < 478 && x >= 8 && x < 8 + 8 * static_cast<int>(banner.size());
            if (!in_banner) {
                ASSERT_EQ(GETPIXEL(x, y), 0) << x << "," << y;
            }
        }
    }
    // It ends inside the arena's width.
    for (int y = 470; y < 478; ++y) {
        for (int x = 496; x < SCREEN_WIDTH; ++x) {
            ASSERT_EQ(GETPIXEL(x, y), 0);
        }
    }
}

TEST(SetupPicture, BorderIsEveryPixelOfTheArenaOutline) {
    draw(TYPICAL);
    EXPECT_EQ(GRDR, VGA);
    EXPECT_EQ(GRMODE, VGAHI);
    for (int x = 0; x <= 500; ++x) {
        ASSERT_EQ(GETPIXEL(x, 0), 8) << x;
        ASSERT_EQ(GETPIXEL(x, 465), 8) << x;
    }
    for (int y = 0; y <= 465; ++y) {
        ASSERT_EQ(GETPIXEL(0, y), 8) << y;
        ASSERT_EQ(GETPIXEL(500, y), 8) << y;
    }
    int dark_grey = 0;
    for (int y = 0; y < SCREEN_HEIGHT; ++y) {
        for (int x = 0; x < SCREEN_WIDTH; ++x) {
            dark_grey += GETPIXEL(x, y) == 8;
        }
    }
    EXPECT_EQ(dark_grey, 2 * 501 + 2 * 464);
}

TEST(SetupPicture, MarksAndCirclesInsideTheArena) {
    draw({100, 100, 250, 200, 400, 300, 10, 5, 0.5, 0.5});
    EXPECT_EQ(GETPIXEL(100, 100), 7);
    for (const auto& d : RING) {
        EXPECT_EQ(GETPIXEL(250 + d[0], 200 + d[1]), 6);
        EXPECT_EQ(GETPIXEL(400 + d[0], 300 + d[1]), 2);
    }
    // The centres and the rest of each 5 x 5 square stay black.
    for (const auto& [cx, cy] : {std::pair{250, 200}, std::pair{400, 300}}) {
        for (int dy = -2; dy <= 2; ++dy) {
            for (int dx = -2; dx <= 2; ++dx) {
                const bool on_ring = (std::abs(dx) == 2 || std::abs(dy) == 2) &&
                                     !(std::abs(dx) == 2 && std::abs(dy) == 2);
                if (!on_ring) {
                    EXPECT_EQ(GETPIXEL(cx + dx, cy + dy), 0) << dx << "," << dy;
                }
            }
        }
    }
    // Inside the arena nothing else is drawn.
    int drawn = 0;
    for (int y = 1; y < 465; ++y) {
        for (int x = 1; x < 500; ++x) {
            drawn += GETPIXEL(x, y) != 0;
        }
    }
    EXPECT_EQ(drawn, 1 + 12 + 12);
}

// The start mark at (BEGINX, BEGINY), never transposed: a start far from the diagonal, with
// both circles away from either point.
TEST(SetupPicture, StartMarkIsAtItsXThenY) {
    draw({7, 300, 250, 200, 400, 100, 10, 5, 0.5, 0.5});
    EXPECT_EQ(GETPIXEL(7, 300), 7);
    EXPECT_EQ(GETPIXEL(300, 7), 0);
}

TEST(SetupPicture, LaterMarksCoverEarlierOnes) {
    // Dung and fly-eater on one point: only the green circle shows.
    draw({50, 50, 200, 200, 200, 200, 10, 5, 0.5, 0.5});
    for (const auto& d : RING) {
        EXPECT_EQ(GETPIXEL(200 + d[0], 200 + d[1]), 2);
    }
    // The start point on the dung circle's outline takes the circle's colour; on its centre
    // the start mark shows.
    draw({202, 201, 200, 200, 400, 400, 10, 5, 0.5, 0.5});
    EXPECT_EQ(GETPIXEL(202, 201), 6);
    draw({200, 200, 200, 200, 400, 400, 10, 5, 0.5, 0.5});
    EXPECT_EQ(GETPIXEL(200, 200), 7);
    // On the fly-eater's outline where it crosses the dung's: green.
    draw({201, 202, 200, 200, 202, 202, 10, 5, 0.5, 0.5});
    EXPECT_EQ(GETPIXEL(200, 202), 2);
    EXPECT_EQ(GETPIXEL(201, 202), 6); // the fly-eater's centre is unpainted; the dung ring shows
}

TEST(SetupPicture, CircleNearTheBorderPaintsItAndIsClippedAtTheScreenEdge) {
    draw({100, 100, 1, 200, 498, 1, 10, 5, 0.5, 0.5});
    // The dung ring at x = 1 reaches the border column 0 at y = 198 and 202; x = -1 is skipped.
    EXPECT_EQ(GETPIXEL(0, 198), 6);
    EXPECT_EQ(GETPIXEL(0, 202), 6);
    EXPECT_EQ(GETPIXEL(0, 199), 8);
    EXPECT_EQ(GETPIXEL(3, 200), 6);
    // The fly-eater ring at (498, 1): on the right border at y = 0 ... 2 and on the top row at
    // x = 496; its pixels at y = -1 are skipped.
    struct {
        int x, y, colour;
    } const border[] = {{500, 0, 2}, {500, 1, 2}, {500, 2, 2}, {496, 0, 2}, {495, 0, 8},
                        {497, 0, 8}, {498, 0, 8}, {499, 0, 8}, {500, 3, 8}, {499, 3, 2}};
    for (const auto& b : border) {
        EXPECT_EQ(GETPIXEL(b.x, b.y), b.colour) << b.x << "," << b.y;
    }
}

using SetupDeathTest = ::testing::Test;

TEST(SetupDeathTest, NoDisplayEndsAtTheFirstDrawingWithTheErrorLine) {
    static const graphics_backend none = {[] { return false; }, [] { return true; }, [] {},
                                          nullptr};
    EXPECT_EXIT(
        {
            dup2(STDERR_FILENO, STDOUT_FILENO);
            CLOSEGRAPH();
            use_graphics_backend(none);
            set_scenario(TYPICAL);
            draw_setup();
            std::fputs("drawn after all\n", stderr);
        },
        ::testing::ExitedWithCode(1),
        "^BGI Error: Graphics not initialized \\(use InitGraph\\)\n$");
}

} // namespace
} // namespace flyswarm
