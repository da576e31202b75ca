// SPDX-License-Identifier: MIT
// Our graphics layer on the framebuffer alone: activity, clipping, and the exact pixels of
// each drawing operation.
#include "platform/font8x8.hpp"
#include "platform/graphics.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string_view>
#include <unistd.h>
#include <utility>

namespace flyswarm {
namespace {

// Draws on the headless backend and reads the screen back with GETPIXEL, so each picture is judged
// by its exact pixels. Graphics state is global: open_headless closes whatever is open, chooses
// the backend, detects and then initialises, and the Graphics fixture does this before each of its
// tests and closes afterwards. pixels_of gathers one colour into a set, so a stray pixel fails a
// comparison just as a missing one does. The tests of the inactive state use no fixture and start
// from CLOSEGRAPH themselves.
void open_headless() {
    CLOSEGRAPH();
    use_graphics_backend(HEADLESS);
    std::int16_t driver = 0, mode = 0;
    DETECTGRAPH(driver, mode);
    ASSERT_EQ(driver, VGA);
    ASSERT_EQ(mode, VGAHI);
    // Takes the driver and mode that DETECTGRAPH stored in the same two variables, so detection
    // has to come first.
    INITGRAPH(driver, mode, "");
    ASSERT_TRUE(graphics_active());
}

// Every pixel of the screen with the given colour.
std::set<std::pair<int, int>> pixels_of(int colour) {
    std::set<std::pair<int, int>> found;
    for (int y = 0; y < SCREEN_HEIGHT; ++y) {
        for (int x = 0; x < SCREEN_WIDTH; ++x) {
            if (GETPIXEL(x, y) == colour) {
                found.insert({x, y});
            }
        }
    }
    return found;
}

class Graphics : public ::testing::Test {
  protected:
    // A failed ASSERT in open_headless returns only from that function. GoogleTest sees the fatal
    // failure after SetUp and skips the test body, but a call made inside a test body is followed
    // by the rest of that test.
    void SetUp() override { open_headless(); }
    void TearDown() override { CLOSEGRAPH(); }
};

// The 16 standard colours of the PC's 640 x 480 mode, entry by entry: black, blue, green, cyan,
// red, magenta, brown, light grey, then their bright forms from dark grey to white.
TEST(Palette, HoldsTheSixteenStandardColoursInOrder) {
    constexpr std::uint32_t STANDARD[16] = {
        0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
        0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
    for (int i = 0; i < 16; ++i) {
        const std::uint32_t rgb = (std::uint32_t{PALETTE[i][0]} << 16) |
                                  (std::uint32_t{PALETTE[i][1]} << 8) | PALETTE[i][2];
        EXPECT_EQ(rgb, STANDARD[i]) << "colour " << i;
    }
}

TEST_F(Graphics, InitgraphStartsBlackWithColourFifteen) {
    // Leaves a mark first, so that an all-black screen after reopening shows it was cleared.
    PUTPIXEL(10, 10, 4);
    CLOSEGRAPH();
    open_headless();
    EXPECT_EQ(pixels_of(0).size(), static_cast<std::size_t>(SCREEN_WIDTH * SCREEN_HEIGHT));
    // Equal corners make a rectangle of one pixel, here in the colour that holds before any
    // SETCOLOR.
    RECTANGLE(3, 3, 3, 3);
    EXPECT_EQ(GETPIXEL(3, 3), 15);
}

TEST_F(Graphics, PutpixelSetsOnePixelAndIgnoresTheDrawingColour) {
    SETCOLOR(2);
    PUTPIXEL(100, 50, 7);
    // The second write must replace the first: combining 7 and 6 by OR would leave 7, by XOR 1.
    PUTPIXEL(100, 50, 6);
    EXPECT_EQ(pixels_of(6), (std::set<std::pair<int, int>>{{100, 50}}));
    // Off the screen nothing happens; the screen's corners are reachable.
    for (const auto& [x, y] : {std::pair{-1, 0}, {0, -1}, {640, 10}, {10, 480}, {-32768, 32767}}) {
        // x and y need separate bounds: with only a row-by-row index to go by, (640, 10) would
        // land on (0, 11).
        PUTPIXEL(static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), 9);
    }
    EXPECT_TRUE(pixels_of(9).empty());
    PUTPIXEL(639, 479, 9);
    PUTPIXEL(0, 0, 9);
    EXPECT_EQ(pixels_of(9), (std::set<std::pair<int, int>>{{639, 479}, {0, 0}}));
    CIRCLE(50, 50, 2); // the drawing colour is still 2
    EXPECT_EQ(GETPIXEL(52, 50), 2);
}

TEST_F(Graphics, RectangleIsItsOutlineWithCornersWhicheverWayRound) {
    for (const auto& [x1, y1, x2, y2] :
         {std::tuple{0, 0, 500, 465}, std::tuple{500, 465, 0, 0}, std::tuple{20, 30, 10, 40}}) {
        // SetUp runs once per test, not once per case, so the screen is reopened here to remove
        // the previous outline.
        open_headless();
        SETCOLOR(8);
        RECTANGLE(static_cast<std::int16_t>(x1), static_cast<std::int16_t>(y1),
                  static_cast<std::int16_t>(x2), static_cast<std::int16_t>(y2));
        // The set merges the corners, which both loops insert. The third case spans x 10 to 20 and
        // y 30 to 40: four sides of 11 pixels less 4 shared corners make 40.
        std::set<std::pair<int, int>> expected;
        const int left = std::min(x1, x2), right = std::max(x1, x2);
        const int top = std::min(y1, y2), bottom = std::max(y1, y2);
        for (int x = left; x <= right; ++x) {
            expected.insert({x, top});
            expected.insert({x, bottom});
        }
        for (int y = top; y <= bottom; ++y) {
            expected.insert({left, y});
            expected.insert({right, y});
        }
        EXPECT_EQ(pixels_of(8), expected) << x1 << "," << y1 << " " << x2 << "," << y2;
    }
}

TEST_F(Graphics, RectangleIsClippedAtTheScreenEdge) {
    SETCOLOR(3);
    RECTANGLE(-5, -5, 700, 479);
    // Only the bottom edge lies on the screen.
    const auto drawn = pixels_of(3);
    // The edge runs from x = -5 to 700; cut to 0 through 639, it leaves 640 pixels.
    EXPECT_EQ(drawn.size(), 640u);
    EXPECT_TRUE(drawn.count({0, 479}) && drawn.count({639, 479}));
}

TEST_F(Graphics, CircleOfRadiusTwoIsARingInItsFiveByFiveSquare) {
    SETCOLOR(6);
    CIRCLE(100, 100, 2);
    // Twelve pixels: the 16 on the border of the 5 x 5 square without its four corners.
    const std::set<std::pair<int, int>> ring = {{102, 100}, {98, 100}, {100, 102}, {100, 98},
                                                {102, 101}, {102, 99}, {98, 101},  {98, 99},
                                                {101, 102}, {99, 102}, {101, 98},  {99, 98}};
    EXPECT_EQ(pixels_of(6), ring);
    // As far across as down, and the centre never painted.
    EXPECT_EQ(GETPIXEL(100, 100), 0);
}

TEST_F(Graphics, CircleIsClippedAtTheScreenEdge) {
    SETCOLOR(2);
    CIRCLE(1, 1, 2);
    // The ring pixels at x = -1 or y = -1 are skipped; the rest show.
    const std::set<std::pair<int, int>> corner = {{3, 1}, {1, 3}, {3, 2}, {3, 0}, {0, 3}, {2, 3}};
    EXPECT_EQ(pixels_of(2), corner);
    CIRCLE(639, 479, 2);
    std::set<std::pair<int, int>> both = corner;
    // Around the last pixel of the screen, x = 640 and 641 and y = 480 and 481 fall away, which
    // leaves four of the twelve.
    both.insert({{637, 479}, {639, 477}, {637, 478}, {638, 477}});
    EXPECT_EQ(pixels_of(2), both);
}

TEST_F(Graphics, TextIsOneGlyphCellPerByteOverWhatWasThere) {
    // A grey background shows that only the glyph's own pixels are painted.
    for (int y = 200; y < 208; ++y) {
        for (int x = 100; x < 140; ++x) {
            PUTPIXEL(static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), 8);
        }
    }
    // The colon also ends the \xC3 escape; a hex digit straight after it would be read as part of
    // the same escape.
    const std::string_view text = "A\x83\xC3:9"; // A, Cyrillic Ge, box piece, colon, nine
    SETCOLOR(14);
    OUTTEXTXY(100, 200, text);
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Bytes from 0x80 up are negative where char is signed, so the cast is needed before
        // indexing.
        const auto& glyph = FONT8X8[static_cast<unsigned char>(text[i])];
        for (int row = 0; row < 8; ++row) {
            for (int col = 0; col < 8; ++col) {
                // The highest bit is the leftmost pixel: a row of 0x80 inks column 0 alone.
                const bool ink = (glyph[row] >> (7 - col)) & 1;
                ASSERT_EQ(GETPIXEL(100 + 8 * static_cast<int>(i) + col, 200 + row), ink ? 14 : 8)
                    << "byte " << i << " row " << row << " col " << col;
            }
        }
    }
    // Nothing outside the cells.
    EXPECT_EQ(pixels_of(14).size() + pixels_of(8).size(), 40u * 8u);
}

TEST_F(Graphics, TextIsClippedAtTheScreenEdge) {
    SETCOLOR(15);
    OUTTEXTXY(632, 476, "WW");
    // Only the first W's top four rows, 476 to 479, fit; the second W starts at x = 640. Ink that
    // wrapped round would show at a smaller x or y.
    for (const auto& [x, y] : pixels_of(15)) {
        EXPECT_GE(x, 632);
        EXPECT_GE(y, 476);
    }
    EXPECT_FALSE(pixels_of(15).empty());
}

TEST(GraphicsInactive, CloseWhileInactiveDoesNothing) {
    CLOSEGRAPH();
    // Whatever an earlier test left open, this second call is sure to meet inactive graphics.
    CLOSEGRAPH();
    EXPECT_FALSE(graphics_active());
}

TEST(GraphicsInactive, InitgraphFailsForADriverOtherThanTheDetectedOne) {
    CLOSEGRAPH();
    use_graphics_backend(HEADLESS);
    std::int16_t driver = 4, mode = 1;
    INITGRAPH(driver, mode, "");
    EXPECT_FALSE(graphics_active());
    // INITGRAPH reports failure through the driver argument itself, which turns from 4 to a
    // negative number.
    EXPECT_LT(driver, 0);
}

TEST(GraphicsInactive, NoDisplayDetectedLeavesGraphicsInactive) {
    static const graphics_backend none = {[] { return false; }, [] { return true; }, [] {},
                                          nullptr};
    CLOSEGRAPH();
    use_graphics_backend(none);
    std::int16_t driver = 0, mode = 0;
    DETECTGRAPH(driver, mode);
    EXPECT_LT(driver, 0);
    // Passes on the negative driver from the failed detection, as a program that did not check it
    // would.
    INITGRAPH(driver, mode, "");
    EXPECT_FALSE(graphics_active());
    // The chosen backend outlives the test, so the usual one is put back for those that follow.
    use_graphics_backend(HEADLESS);
}

using GraphicsInactiveDeathTest = ::testing::Test;

TEST(GraphicsInactiveDeathTest, EveryDrawingOperationEndsTheProgramWithTheErrorLine) {
    CLOSEGRAPH();
    // Lambdas without captures convert to plain function pointers, so calls with different
    // arguments fit one array.
    void (*const operations[])() = {
        [] { SETCOLOR(8); },
        [] { RECTANGLE(0, 0, 500, 465); },
        [] { OUTTEXTXY(8, 470, "x"); },
        [] { PUTPIXEL(1, 1, 7); },
        [] { CIRCLE(10, 10, 2); },
    };
    for (const auto operation : operations) {
        // The line goes to standard output; the child sends that to stderr for the matcher.
        EXPECT_EXIT(
            {
                dup2(STDERR_FILENO, STDOUT_FILENO);
                operation();
            },
            ::testing::ExitedWithCode(1),
            "^BGI Error: Graphics not initialized \\(use InitGraph\\)\n$");
    }
}

} // namespace
} // namespace flyswarm
