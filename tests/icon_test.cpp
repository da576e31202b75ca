// SPDX-License-Identifier: MIT
// The icon: cropping the square around the dung, enlarging it, and make_icon, the build-time
// tool that writes the desktop icons and the window's icon header.

#include "model/world.hpp"
#include "platform/graphics.hpp"
#include "tools/icon_picture.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace flyswarm;

// One centre point to crop around and the corner the crop must start at; the name also becomes
// part of the generated test's name, so it must differ from the others.
struct corner_case {
    const char* name;
    int x, y;
    icon_corner expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// corner_case; without it a failure would show the parameter as raw bytes.
void PrintTo(const corner_case& c, std::ostream* out) {
    *out << c.name << " (" << c.x << ", " << c.y << ")";
}

class Corner : public testing::TestWithParam<corner_case> {};

TEST_P(Corner, CentresTheSquareInsideTheScreen) {
    // The expected corner is the centre less half a side on each axis, held within the screen so
    // that the whole square can be read.
    const corner_case& c = GetParam();
    const icon_corner got = corner_around(c.x, c.y);
    EXPECT_EQ(got.x, c.expected.x);
    EXPECT_EQ(got.y, c.expected.y);
}

constexpr int HALF = ICON_SIDE / 2;
// "just fits" is the smallest centre that needs no clamping, as HALF - HALF is 0, while "top left"
// would give 1 - HALF, below zero, and is held at 0. "right edge only" shows that the axes are
// clamped apart: x is held back while y keeps its plain 100 - HALF.
INSTANTIATE_TEST_SUITE_P(
    Icon, Corner,
    testing::Values(
        corner_case{"centred", 250, 200, {250 - HALF, 200 - HALF}},
        corner_case{"just fits", HALF, HALF, {0, 0}}, corner_case{"top left", 1, 1, {0, 0}},
        corner_case{
            "bottom right", 639, 479, {SCREEN_WIDTH - ICON_SIDE, SCREEN_HEIGHT - ICON_SIDE}},
        corner_case{"right edge only", 630, 100, {SCREEN_WIDTH - ICON_SIDE, 100 - HALF}}),
    [](const testing::TestParamInfo<corner_case>& param) {
        // GoogleTest accepts only letters, digits and underscores in a parameter name, so "just
        // fits" becomes "just_fits".
        std::string name = param.param.name;
        for (char& ch : name) {
            ch = ch == ' ' ? '_' : ch;
        }
        return name;
    });

// A screen whose every pixel tells where it is.
std::vector<std::uint8_t> patterned_screen() {
    std::vector<std::uint8_t> screen(SCREEN_WIDTH * SCREEN_HEIGHT);
    for (int y = 0; y < SCREEN_HEIGHT; ++y) {
        for (int x = 0; x < SCREEN_WIDTH; ++x) {
            // One step right changes the value by 1 and one step down by 3, modulo 16, so a crop
            // that is off by a row or a column, or that swaps x and y, gives wrong values. Pixel
            // (123, 45) holds (123 + 135) % 16 = 2.
            screen[static_cast<std::size_t>(y * SCREEN_WIDTH + x)] =
                static_cast<std::uint8_t>((x + 3 * y) % 16);
        }
    }
    return screen;
}

TEST(Icon, CropTakesTheSquareAtTheCorner) {
    const std::vector<std::uint8_t> screen = patterned_screen();
    // The first and last corners are the extremes: the last one's final row and column are the
    // screen's own, so a crop that reads one pixel too far would leave the buffer.
    for (const icon_corner corner :
         {icon_corner{0, 0}, icon_corner{123, 45},
          icon_corner{SCREEN_WIDTH - ICON_SIDE, SCREEN_HEIGHT - ICON_SIDE}}) {
        const std::vector<std::uint8_t> square = crop_icon(screen.data(), corner);
        // The size is asserted, not just expected, because the loops below index the whole square.
        ASSERT_EQ(square.size(), static_cast<std::size_t>(ICON_SIDE * ICON_SIDE));
        for (int y = 0; y < ICON_SIDE; ++y) {
            for (int x = 0; x < ICON_SIDE; ++x) {
                ASSERT_EQ(square[static_cast<std::size_t>(y * ICON_SIDE + x)],
                          (corner.x + x + 3 * (corner.y + y)) % 16)
                    << "at (" << x << ", " << y << ") of the square at (" << corner.x << ", "
                    << corner.y << ")";
            }
        }
    }
}

TEST(Icon, EnlargingReplicatesEveryPixelWhole) {
    std::vector<std::uint8_t> square(ICON_SIDE * ICON_SIDE);
    for (std::size_t i = 0; i < square.size(); ++i) {
        // The i / ICON_SIDE term shifts each row by one. With 32 pixels a row, i * 7 alone would
        // start every row at the same value, and a mix-up of rows would go unseen.
        square[i] = static_cast<std::uint8_t>((i * 7 + i / ICON_SIDE) % 16);
    }
    for (const int size : {32, 64, 128, 256}) {
        const std::vector<std::uint8_t> big = enlarge_icon(square, size);
        ASSERT_EQ(big.size(), static_cast<std::size_t>(size * size)) << size;
        const int scale = size / ICON_SIDE;
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                // Integer division sends each block of scale by scale pixels back to one source
                // pixel: at size 128 the scale is 4, and (7, 9) must equal the source's (1, 2).
                ASSERT_EQ(big[static_cast<std::size_t>(y * size + x)],
                          square[static_cast<std::size_t>((y / scale) * ICON_SIDE + x / scale)])
                    << "size " << size << " at (" << x << ", " << y << ")";
            }
        }
    }
}

// A square with a fly at (3, 4), another at (4, 4) beside it, and the dung's ring around
// (16, 16) as the screen draws it.
std::vector<std::uint8_t> scene() {
    std::vector<std::uint8_t> square(ICON_SIDE * ICON_SIDE, 0);
    // Pixels are stored row by row, so the index is y * ICON_SIDE + x: row 4, column 3.
    square[4 * ICON_SIDE + 3] = 7;
    square[4 * ICON_SIDE + 4] = 7;
    // The ring is only six pixels, each two columns or two rows from the centre, and it is coarse
    // enough that plain enlarging would show as blocks.
    for (const auto& [dx, dy] : {std::pair{-2, 0}, {2, 0}, {0, -2}, {0, 2}, {-2, -1}, {2, 1}}) {
        square[static_cast<std::size_t>((16 + dy) * ICON_SIDE + 16 + dx)] = SHITCOLOR;
    }
    return square;
}

TEST(Icon, DrawnAtThirtyTwoIsTheSquareItself) {
    EXPECT_EQ(draw_icon(scene(), 16, 16, ICON_SIDE), scene());
    // Sizes that are not a whole multiple of ICON_SIDE give an empty picture, which is how
    // draw_icon reports a refusal.
    for (const int size : {0, ICON_SIDE + 1, ICON_SIDE * 3 / 2}) {
        EXPECT_TRUE(draw_icon(scene(), 16, 16, size).empty()) << size;
    }
}

// Large icons are drawn at their own resolution, not the small one's blocks.
TEST(Icon, DrawnLargeKeepsFliesApartAndTheRingSmooth) {
    const int size = 256, scale = size / ICON_SIDE;
    const std::vector<std::uint8_t> icon = draw_icon(scene(), 16, 16, size);
    ASSERT_EQ(icon.size(), static_cast<std::size_t>(size * size));
    const auto pixel = [&](int x, int y) { return icon[static_cast<std::size_t>(y * size + x)]; };
    // Each fly a square with a black gutter right and below: two dots, not one bar.
    for (const int fly_x : {3, 4}) {
        // At scale 8 the fly in column 3 owns x 24 to 31 and y 32 to 39. It must be lit from (24,
        // 32) to (30, 38), with column 31 and row 39 black; the fly in column 4 then starts at x
        // 32.
        EXPECT_EQ(pixel(fly_x * scale, 4 * scale), 7);
        EXPECT_EQ(pixel(fly_x * scale + scale - 2, 4 * scale + scale - 2), 7);
        EXPECT_EQ(pixel(fly_x * scale + scale - 1, 4 * scale), 0) << "no gutter after " << fly_x;
        EXPECT_EQ(pixel(fly_x * scale, 4 * scale + scale - 1), 0);
    }
    // The ring: brown at its radius in every direction, black at its centre and well outside,
    // and round: the same number of brown pixels in each quadrant, with its edge inside the
    // screen pixels' blocks (no block of the small icon is all brown or all black there).
    const int centre = 16 * scale + scale / 2;
    // The centre is the middle of small pixel 16, 16 * 8 + 4 = 132, and the radius grows by the
    // same scale, so the ring lies where the small icon has it.
    const int radius = SHITRAD * scale;
    // The last offset is the diagonal: 7/10 approximates the cosine of 45 degrees, so the point
    // lies about one radius from the centre.
    for (const auto& [dx, dy] : {std::pair{radius, 0},
                                 {-radius, 0},
                                 {0, radius},
                                 {0, -radius},
                                 {radius * 7 / 10, radius * 7 / 10}}) {
        EXPECT_EQ(pixel(centre + dx, centre + dy), SHITCOLOR) << dx << ", " << dy;
    }
    EXPECT_EQ(pixel(centre, centre), 0);
    EXPECT_EQ(pixel(centre + 2 * radius, centre), 0);
    int quadrant[4] = {};
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            if (pixel(x, y) == SHITCOLOR) {
                // The index adds 1 for the right half and 2 for the lower half. Column and row 132
                // count as right and lower, so the equal counts below fit a ring that is
                // symmetrical about the line between pixels 131 and 132.
                ++quadrant[(x < centre ? 0 : 1) + (y < centre ? 0 : 2)];
            }
        }
    }
    // Without this check four empty quadrants would pass as equal.
    EXPECT_GT(quadrant[0], 0);
    EXPECT_EQ(quadrant[0], quadrant[1]);
    EXPECT_EQ(quadrant[0], quadrant[2]);
    EXPECT_EQ(quadrant[0], quadrant[3]);
    EXPECT_NE(icon, enlarge_icon(scene(), size)) << "the large icon is the small one enlarged";
}

TEST(Icon, OnlyWholeMultiplesAreMade) {
    const std::vector<std::uint8_t> square(ICON_SIDE * ICON_SIDE, 6);
    // 0 and -32 leave no remainder when divided by ICON_SIDE, so a test of the remainder alone
    // would let them through; the size must also be positive.
    for (const int size : {0, -32, ICON_SIDE / 2, ICON_SIDE + 1, ICON_SIDE * 3 / 2}) {
        EXPECT_TRUE(enlarge_icon(square, size).empty()) << size;
    }
}

// The tool as the build runs it.
class MakeIcon : public testing::Test {
  protected:
    void SetUp() override {
        // The process id and the test's name keep the folders apart when tests run in parallel;
        // the removal below clears what an earlier process with the same id may have left.
        dir = fs::temp_directory_path() /
              ("flyswarm-icon-test-" + std::to_string(::getpid()) + "-" +
               testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // The arguments go through the shell unquoted, so a caller must quote a path that has spaces.
    // Standard error is written afresh on each run, so dir / "stderr" holds the last run's
    // messages only.
    int run(const std::string& arguments) {
        const std::string command =
            std::string(MAKE_ICON) + " " + arguments + " 2>" + (dir / "stderr").string();
        const int status = std::system(command.c_str());
        // std::system gives a wait status, not an exit code; -1 stands for a shell that did not
        // exit normally, and so matches none of the expected codes.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // A file that cannot be opened reads as an empty string, so a missing output shows up as a
    // failed expectation in the caller.
    std::string slurp(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    fs::path dir;
};

// Width and height from a PNG's header chunk, which follows the 8-byte signature.
std::pair<std::uint32_t, std::uint32_t> png_size(const std::string& bytes) {
    // PNG numbers are big-endian: 00 00 01 00 is 256. Each byte passes through unsigned char
    // because a plain char may be signed, and 0x80 or more would then spread its sign over the
    // higher bits.
    auto word = [&](std::size_t at) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) << 24 |
               static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 16 |
               static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 8 |
               static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 3]));
    };
    // 24 bytes are the signature (8), the chunk's length (4) and type (4), then the width (4) and
    // height (4). The length test comes first so that word never reads past the end; {0, 0}
    // matches no expected size.
    if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 ||
        bytes.compare(12, 4, "IHDR") != 0) {
        return {0, 0};
    }
    return {word(16), word(20)};
}

TEST_F(MakeIcon, WritesFourSizesAndTheWindowHeader) {
    // The arguments are the seed, the number of frames, the folder for the PNG files and the path
    // of the header.
    ASSERT_EQ(run("29 2000 " + dir.string() + " " + (dir / "icon.hpp").string()), 0)
        << slurp(dir / "stderr");
    for (const std::uint32_t size : {32u, 64u, 128u, 256u}) {
        const fs::path png = dir / ("flyswarm-" + std::to_string(size) + ".png");
        const auto [width, height] = png_size(slurp(png));
        EXPECT_EQ(width, size) << png;
        EXPECT_EQ(height, size) << png;
    }
    const std::string header = slurp(dir / "icon.hpp");
    // The window's icon has a side of 64, hence the array of 64 * 64 = 4096 pixels checked next.
    EXPECT_NE(header.find("WINDOW_ICON_SIDE = 64;"), std::string::npos);
    EXPECT_NE(header.find("WINDOW_ICON[4096]"), std::string::npos);
    EXPECT_NE(header.find("WINDOW_ICON_TRANSPARENT = 0;"), std::string::npos)
        << "the window's icon is transparent where the files are";
    // The dung's brown ring is in the picture.
    EXPECT_NE(header.find(" 6,"), std::string::npos);
    // Black is transparent in every icon file: the desktop shows the swarm, not a square.
    for (const int size : {32, 64, 128, 256}) {
        const std::string bytes = slurp(dir / ("flyswarm-" + std::to_string(size) + ".png"));
        // The chunk's data follow its four-letter type and hold one alpha byte per palette entry,
        // starting with entry 0, so the byte at chunk + 4 is the alpha of black.
        const std::size_t chunk = bytes.find("tRNS");
        ASSERT_NE(chunk, std::string::npos) << size << " px: no transparency";
        ASSERT_GT(bytes.size(), chunk + 4);
        EXPECT_EQ(bytes[chunk + 4], '\0') << size << " px: black is not transparent";
    }
    EXPECT_TRUE(slurp(dir / "stderr").empty());
}

TEST_F(MakeIcon, SameSeedSameIcon) {
    ASSERT_EQ(run("29 2000 " + dir.string() + " " + (dir / "a.hpp").string()), 0);
    // Kept before the second run, which writes its PNG files over these; the headers have names of
    // their own and can be compared at the end.
    const std::string first = slurp(dir / "flyswarm-32.png");
    ASSERT_EQ(run("29 2000 " + dir.string() + " " + (dir / "b.hpp").string()), 0);
    EXPECT_EQ(slurp(dir / "flyswarm-32.png"), first);
    EXPECT_EQ(slurp(dir / "a.hpp"), slurp(dir / "b.hpp"));
    ASSERT_EQ(run("29 1000 " + dir.string() + " " + (dir / "c.hpp").string()), 0);
    EXPECT_NE(slurp(dir / "c.hpp"), slurp(dir / "a.hpp")) << "the frames count";
}

TEST_F(MakeIcon, BadCommandLineIsAUsageError) {
    // In turn: no arguments, one too few, a seed that is no number, a negative frame count, and
    // one too many. Status 2 keeps these apart from the 1 of a failed write.
    for (const char* arguments : {"", "29 2000 x", "x 2000 a b", "29 -1 a b", "29 2000 a b c"}) {
        EXPECT_EQ(run(arguments), 2) << arguments;
        EXPECT_NE(slurp(dir / "stderr").find("usage: make_icon"), std::string::npos) << arguments;
    }
}

TEST_F(MakeIcon, UnwritableOutputFailsAndLeavesNothing) {
    // The name has spaces, hence the single quotes in the commands below. The first run fails on
    // the PNG folder, the second on the header after being given a good folder.
    const fs::path missing = dir / "no such dir";
    EXPECT_EQ(run("29 10 '" + missing.string() + "' " + (dir / "icon.hpp").string()), 1);
    EXPECT_NE(slurp(dir / "stderr").find("make_icon: cannot write"), std::string::npos);
    EXPECT_EQ(run("29 10 " + dir.string() + " '" + (missing / "icon.hpp").string() + "'"), 1);
    EXPECT_NE(slurp(dir / "stderr").find("make_icon: cannot write"), std::string::npos);
    // Only the top of the folder is searched, which is where both the PNG files and the first
    // run's header would go.
    for (const auto& entry : fs::directory_iterator(dir)) {
        EXPECT_NE(entry.path().extension(), ".part") << "left behind: " << entry.path();
    }
}

} // namespace
