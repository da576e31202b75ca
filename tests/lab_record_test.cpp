// SPDX-License-Identifier: MIT
// flyswarm-lab record against the program itself: its PNG and the pictures of its GIF are the
// framebuffer of the program's own experiment, seeded the same and run headless as many frames.
// The lab binary runs for real; its files are decoded here with libpng and giflib.
#include "display/experiment.hpp"
#include "display/setup.hpp"
#include "model/model.hpp"
#include "platform/graphics.hpp"
#include "platform/keyboard.hpp"

#include <gif_lib.h>
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace flyswarm {
namespace {

using picture = std::vector<std::uint8_t>; // 640 x 480 colour indices

// Copies the screen out of the row buffer, so a picture kept in CAPTURE stays as it was when later
// frames draw over that buffer. The range is 640 * 480 = 307200 bytes, one colour index a pixel,
// row after row.
picture framebuffer() {
    const std::uint8_t* rows = framebuffer_rows();
    return picture(rows, rows + SCREEN_WIDTH * SCREEN_HEIGHT);
}

// The program's run as the program makes it: RANDOMSEED in place of RANDOMIZE, the scenario,
// SHITEXPERIMENT on the framebuffer alone, a key after the last frame wanted. The pictures at
// the ends of the frames in `keep` are kept; frame 0 is the set-up picture.
std::map<std::uint64_t, picture> CAPTURE;
// capture_frame takes no arguments, so program_pictures hands it its orders through these globals:
// the frames to keep, and the one after which to stop.
std::set<std::uint64_t> KEEP;
std::uint64_t FRAME, LAST;

// Serves as the key source of the run, and each call counts as one more finished frame. The first
// call makes FRAME 1, so the entry for frame 0 never comes from here but from the set-up picture.
void capture_frame() {
    ++FRAME;
    if (KEEP.count(FRAME) != 0) {
        CAPTURE[FRAME] = framebuffer();
    }
    // The picture is copied before the key arrives, so the last frame wanted is already in CAPTURE
    // when the run ends.
    if (FRAME == LAST) {
        key_arrived(false);
    }
}

// `choose`, if given, puts chosen scenario values in place after the ten draws.
std::map<std::uint64_t, picture> program_pictures(std::uint64_t seed,
                                                  const std::set<std::uint64_t>& keep,
                                                  void (*choose)() = nullptr) {
    CAPTURE.clear();
    KEEP = keep;
    FRAME = 0;
    // `keep` must not be empty, since its last element is read here; the set is sorted, so that is
    // the highest frame. The floor of 1 is for {0}: FRAME is already 1 at the first call, so a
    // LAST of 0 would never match and no key would end the run.
    LAST = std::max<std::uint64_t>(*keep.rbegin(), 1);
    // The tests call this many times in one process, so graphics and keyboard are put back before
    // each run.
    CLOSEGRAPH();
    use_graphics_backend(HEADLESS);
    keyboard_reset();
    // The seed comes before INPUTVARIABLES, whose draws must be the first ones taken from the
    // seeded stream.
    RANDOMSEED(seed);
    INPUTVARIABLES();
    if (choose != nullptr) {
        choose();
    }
    if (keep.count(0) != 0) {
        // The set-up picture of the same scenario; the draws of the set-up are none.
        draw_setup();
        CAPTURE[0] = framebuffer();
        // Closed again, so that SHITEXPERIMENT starts from the same closed graphics whether or not
        // frame 0 was asked for.
        CLOSEGRAPH();
    }
    // Set only after the set-up picture, so FRAME counts nothing but the calls made during the
    // run.
    set_key_source(capture_frame);
    SHITEXPERIMENT();
    keyboard_reset();
    // Returned as a copy: a map held by a test stays whole when the next call clears CAPTURE.
    return CAPTURE;
}

// Only builds the name and creates nothing. The process id keeps two test programs running at once
// apart: with TMPDIR unset and process 42, "frame.png" becomes
// /tmp/flyswarm-lab-test-42-frame.png.
std::string temporary_path(const std::string& name) {
    const char* dir = std::getenv("TMPDIR");
    std::string path = dir != nullptr ? dir : "/tmp";
    path += "/flyswarm-lab-test-";
    path += std::to_string(::getpid());
    path += "-";
    path += name;
    return path;
}

int run_lab(const std::string& arguments) {
    std::string command = FLYSWARM_LAB;
    command += " ";
    command += arguments;
    const int status = std::system(command.c_str());
    // std::system gives a wait status, not an exit code, so the code has to be taken out of it.
    // Any end other than a normal exit becomes -1, which the callers' check for 0 rejects.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A file that cannot be opened reads as an empty string, so the tests assert that run_lab gave 0
// before they compare bytes.
std::string file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The PNG as colour indices; `scale` is checked as exact pixel replication.
picture read_png(const std::string& path, int scale) {
    png_image image{};
    // libpng's simplified reader wants the structure zeroed and the version filled in before the
    // first call.
    image.version = PNG_IMAGE_VERSION;
    EXPECT_TRUE(png_image_begin_read_from_file(&image, path.c_str())) << image.message;
    EXPECT_EQ(image.width, static_cast<unsigned>(SCREEN_WIDTH * scale));
    EXPECT_EQ(image.height, static_cast<unsigned>(SCREEN_HEIGHT * scale));
    // These two checks must come before `format` is overwritten below: until then it describes the
    // file as stored, here a palette image of 16 colours.
    EXPECT_TRUE(image.format & PNG_FORMAT_FLAG_COLORMAP);
    EXPECT_EQ(image.colormap_entries, 16u);
    // Asks for one index a pixel and a separate table of RGB triples. It must be set before the
    // two buffers are sized, because both size macros work from `format`.
    image.format = PNG_FORMAT_RGB_COLORMAP;
    std::vector<std::uint8_t> indices(PNG_IMAGE_SIZE(image));
    std::vector<std::uint8_t> colours(PNG_IMAGE_COLORMAP_SIZE(image));
    EXPECT_TRUE(png_image_finish_read(&image, nullptr, indices.data(), 0, colours.data()))
        << image.message;
    // Through the file's palette to ours: the file's colours must be the 16 of the palette.
    std::vector<std::uint8_t> ours(colours.size() / 3);
    // Colours are matched by value, so the file may number them in another order than PALETTE
    // does. Afterwards ours[i] is the program's index for the file's colour i.
    for (std::size_t i = 0; i < ours.size(); ++i) {
        int found = -1;
        for (int c = 0; c < 16; ++c) {
            if (colours[3 * i] == PALETTE[c][0] && colours[3 * i + 1] == PALETTE[c][1] &&
                colours[3 * i + 2] == PALETTE[c][2]) {
                found = c;
            }
        }
        EXPECT_GE(found, 0) << "colour " << i << " of the file is not in the palette";
        // A colour without a match has already failed the test; 0 takes its place because -1 would
        // turn into index 255.
        ours[i] = static_cast<std::uint8_t>(found < 0 ? 0 : found);
    }
    picture result(SCREEN_WIDTH * SCREEN_HEIGHT);
    const std::size_t width = image.width;
    const auto s = static_cast<std::size_t>(scale);
    for (std::size_t y = 0; y < image.height; ++y) {
        for (std::size_t x = 0; x < width; ++x) {
            const std::uint8_t colour = ours[indices[y * width + x]];
            // At scale 2 the file's pixel (5, 3) belongs to cell (2, 1), which is result[1 * 640 +
            // 2].
            std::uint8_t& cell = result[(y / s) * SCREEN_WIDTH + x / s];
            // Rows are scanned from the top and pixels from the left, so the top left pixel of a
            // block is met before the rest of it. It sets the cell, and the others must agree with
            // it. At scale 1 every pixel is such a corner.
            if (y % s == 0 && x % s == 0) {
                cell = colour;
            } else if (cell != colour) {
                ADD_FAILURE() << "file pixel (" << x << ", " << y << ") breaks the replication";
                // Stops at the first mismatch, so a wrongly scaled file gives one message and not
                // one for each pixel.
                return result;
            }
        }
    }
    return result;
}

// Where two pictures differ first, for a readable failure.
std::string first_difference(const picture& got, const picture& want) {
    // The index is turned back into column and row: 1290 = 2 * 640 + 10 is reported as (10, 2).
    // Only the length both pictures share is compared here.
    for (std::size_t i = 0; i < got.size() && i < want.size(); ++i) {
        if (got[i] != want[i]) {
            std::ostringstream where;
            where << "(" << i % SCREEN_WIDTH << ", " << i / SCREEN_WIDTH << "): file "
                  << int{got[i]} << ", program " << int{want[i]};
            return where.str();
        }
    }
    return got.size() == want.size() ? "none" : "the sizes differ";
}

// A `frames` of 0 stands for the set-up picture, and `scale` is how many times each pixel is
// repeated across and down.
struct png_case {
    std::uint64_t seed;
    std::uint64_t frames;
    int scale;
};

// GoogleTest finds this by the type's namespace and prints it for a failing case in place of the
// raw bytes.
void PrintTo(const png_case& c, std::ostream* out) {
    *out << "seed " << c.seed << ", " << c.frames << " frames, scale " << c.scale;
}

class RecordPng : public ::testing::TestWithParam<png_case> {};

TEST_P(RecordPng, IsTheProgramsPictureAfterThatFrame) {
    const png_case c = GetParam();
    const std::string path = temporary_path("frame.png");
    ASSERT_EQ(run_lab("record --seed " + std::to_string(c.seed) + " --frames " +
                      std::to_string(c.frames) + " --scale " + std::to_string(c.scale) + " --png " +
                      path),
              0);
    const picture got = read_png(path, c.scale);
    // Had the run not kept this frame, operator[] would give an empty picture and the check below
    // would fail with "the sizes differ".
    const picture want = program_pictures(c.seed, {c.frames})[c.frames];
    // Compared inside EXPECT_TRUE, since EXPECT_EQ would try to print both pictures' elements on a
    // failure.
    EXPECT_TRUE(got == want) << "first difference at " << first_difference(got, want);

    // The same command again writes the same bytes.
    const std::string first = file_bytes(path);
    ASSERT_EQ(run_lab("record --seed " + std::to_string(c.seed) + " --frames " +
                      std::to_string(c.frames) + " --scale " + std::to_string(c.scale) + " --png " +
                      path),
              0);
    EXPECT_EQ(file_bytes(path), first);
    std::remove(path.c_str());
}

// The cases take in the set-up picture (0 frames), the largest 64-bit seed, long runs and one
// scaled file.
INSTANTIATE_TEST_SUITE_P(Seeds, RecordPng,
                         ::testing::Values(png_case{1, 0, 1}, png_case{2, 1, 1},
                                           png_case{1766404800123456789ULL, 1, 1},
                                           png_case{18446744073709551615ULL, 3000, 1},
                                           png_case{7, 2500, 2}));

// The GIF's pictures, each one laid over the last as its disposal says: the pictures a viewer
// shows. Also checks that every picture after the first covers exactly what changed.
struct decoded_gif {
    // Full screens, put together from the GIF's rectangles and scaled back to 640 x 480, so they
    // compare directly with those of program_pictures.
    std::vector<picture> pictures;
    bool loops = false;
    // In hundredths of a second, the GIF's own unit.
    std::vector<int> delays;
};

// A picture `scale` times as large, back to colour indices; the replication is checked.
picture unscale(const std::vector<std::uint8_t>& big, int scale) {
    // `big` must hold 640 * scale by 480 * scale indices, as the canvas in read_gif does.
    const auto s = static_cast<std::size_t>(scale);
    const std::size_t width = SCREEN_WIDTH * s;
    picture result(SCREEN_WIDTH * SCREEN_HEIGHT);
    for (std::size_t y = 0; y < SCREEN_HEIGHT * s; ++y) {
        for (std::size_t x = 0; x < width; ++x) {
            const std::uint8_t colour = big[y * width + x];
            std::uint8_t& cell = result[(y / s) * SCREEN_WIDTH + x / s];
            if (y % s == 0 && x % s == 0) {
                cell = colour;
            } else if (cell != colour) {
                ADD_FAILURE() << "GIF pixel (" << x << ", " << y << ") breaks the replication";
                return result;
            }
        }
    }
    return result;
}

decoded_gif read_gif(const std::string& path, int scale = 1) {
    decoded_gif result;
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    EXPECT_NE(gif, nullptr) << GifErrorString(error);
    // A null handle never reaches DGifSlurp. The result is then empty, which the callers' check of
    // the number of pictures catches.
    if (gif == nullptr || DGifSlurp(gif) != GIF_OK) {
        ADD_FAILURE() << "the GIF does not decode";
        return result;
    }
    const int width = SCREEN_WIDTH * scale;
    const int height = SCREEN_HEIGHT * scale;
    EXPECT_EQ(gif->SWidth, width);
    EXPECT_EQ(gif->SHeight, height);
    EXPECT_NE(gif->SColorMap, nullptr);
    // EXPECT_NE only records a failure and goes on, so the null case has to be kept out here.
    if (gif->SColorMap != nullptr) {
        EXPECT_EQ(gif->SColorMap->ColorCount, 16);
        // Order matters here, unlike in read_png: the GIF's indices are used as the program's own
        // without translation, so entry c has to be PALETTE[c].
        for (int c = 0; c < 16 && c < gif->SColorMap->ColorCount; ++c) {
            const GifColorType& rgb = gif->SColorMap->Colors[c];
            EXPECT_EQ(rgb.Red, PALETTE[c][0]);
            EXPECT_EQ(rgb.Green, PALETTE[c][1]);
            EXPECT_EQ(rgb.Blue, PALETTE[c][2]);
        }
    }
    std::vector<std::uint8_t> canvas(static_cast<std::size_t>(width * height), 0);
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& image = gif->SavedImages[i];
        for (int e = 0; e < image.ExtensionBlockCount; ++e) {
            const ExtensionBlock& block = image.ExtensionBlocks[e];
            // The block's bytes carry a length and no terminator, so the string is built from
            // exactly 11 of them.
            if (block.Function == APPLICATION_EXT_FUNC_CODE && block.ByteCount == 11 &&
                std::string(reinterpret_cast<char*>(block.Bytes), 11) == "NETSCAPE2.0") {
                result.loops = true;
            }
        }
        GraphicsControlBlock control{};
        EXPECT_EQ(DGifSavedExtensionToGCB(gif, i, &control), GIF_OK);
        // Each picture must stay on the screen when the next one comes; the canvas is carried over
        // from one to the next on that ground.
        EXPECT_EQ(control.DisposalMode, DISPOSE_DO_NOT);
        result.delays.push_back(control.DelayTime);
        const GifImageDesc& d = image.ImageDesc;
        EXPECT_EQ(d.ColorMap, nullptr) << "picture " << i << " has a palette of its own";
        EXPECT_TRUE(d.Left >= 0 && d.Top >= 0 && d.Left + d.Width <= width &&
                    d.Top + d.Height <= height)
            << "picture " << i << " lies outside the screen";
        // The failed expectation above does not stop the test, so the loop is left here before the
        // copy can write outside the canvas.
        if (!(d.Left >= 0 && d.Top >= 0 && d.Left + d.Width <= width &&
              d.Top + d.Height <= height)) {
            break;
        }
        std::vector<std::uint8_t> before = canvas;
        for (int y = 0; y < d.Height; ++y) {
            for (int x = 0; x < d.Width; ++x) {
                // The canvas is indexed by the screen's width, but the raster by the rectangle's
                // own width.
                canvas[static_cast<std::size_t>((d.Top + y) * width + d.Left + x)] =
                    image.RasterBits[y * d.Width + x];
            }
        }
        // A picture that changes nothing has no bounding box to compare with, and the first one
        // has no earlier picture to differ from.
        if (i > 0 && before != canvas) {
            // The rectangle is the bounding box of the change, not more.
            int x0 = width, y0 = height, x1 = -1, y1 = -1;
            // The bounds start inside out, so the first changed pixel sets all four. p runs row by
            // row: p % width is its column and p / width its row.
            for (int p = 0; p < width * height; ++p) {
                if (before[static_cast<std::size_t>(p)] != canvas[static_cast<std::size_t>(p)]) {
                    x0 = std::min(x0, p % width);
                    x1 = std::max(x1, p % width);
                    y0 = std::min(y0, p / width);
                    y1 = std::max(y1, p / width);
                }
            }
            // If the changed pixels are (10, 4) and (12, 9), the rectangle must be at Left 10, Top
            // 4, with Width 12 - 10 + 1 = 3 and Height 6.
            EXPECT_EQ(d.Left, x0);
            EXPECT_EQ(d.Top, y0);
            EXPECT_EQ(d.Width, x1 - x0 + 1);
            EXPECT_EQ(d.Height, y1 - y0 + 1);
        }
        result.pictures.push_back(unscale(canvas, scale));
    }
    // Frees the decoded images as well; `result` holds copies of its own.
    DGifCloseFile(gif, &error);
    return result;
}

// The chosen values are the ones in force: in the legend, the marks and the walk alike.
TEST(RecordPng, WithChosenValuesIsTheProgramsPictureOfThatScenario) {
    const std::string path = temporary_path("chosen.png");
    ASSERT_EQ(run_lab("record --seed 12 --frames 400 --start 7,300 --hunger 0.9 --flies 40 "
                      "--eater 250,200 --dung 60,60 --fear 0.1 --png " +
                      path),
              0);
    const picture got = read_png(path, 1);
    // The lambda captures nothing, so it converts to the plain function pointer that
    // program_pictures takes. Its values must be kept the same as those on the command line above.
    const picture want = program_pictures(12, {400}, [] {
        BEGINX = 7;
        BEGINY = 300;
        HUNGRY = 0.9;
        FEAR = 0.1;
        PIXNUMBER = 40;
        ENEMYX = 250;
        ENEMYY = 200;
        SHITX = 60;
        SHITY = 60;
    })[400];
    EXPECT_TRUE(got == want) << "first difference at " << first_difference(got, want);
    // Without this check the test would also pass if the options were ignored on both sides.
    EXPECT_FALSE(got == program_pictures(12, {400})[400]) << "the choice changed nothing";
    std::remove(path.c_str());
}

TEST(RecordGif, ShowsTheProgramsPicturesAtFramesZeroKTwoKAndN) {
    // 50 frames kept every 20: frames 0, 20, 40 and the last, 50.
    const std::string path = temporary_path("movie.gif");
    ASSERT_EQ(run_lab("record --seed 11 --frames 50 --every 20 --delay 70 --gif " + path), 0);
    const decoded_gif gif = read_gif(path);
    const auto want = program_pictures(11, {0, 20, 40, 50});
    // An ASSERT, because the loop below indexes the pictures and delays up to 3.
    ASSERT_EQ(gif.pictures.size(), 4u);
    const std::uint64_t frames[] = {0, 20, 40, 50};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_TRUE(gif.pictures[i] == want.at(frames[i]))
            << "frame " << frames[i] << ": first difference at "
            << first_difference(gif.pictures[i], want.at(frames[i]));
        EXPECT_EQ(gif.delays[i], 7) << "70 ms is 7 hundredths";
    }
    EXPECT_TRUE(gif.loops);
    std::remove(path.c_str());
}

// The bytes at the start of the files: the GIF's screen with a global table of exactly the 16
// colours, then the block that makes it loop for ever; the PNG's palette of 16 entries.
TEST(RecordFiles, StartWithTheSixteenColoursAndTheGifsLoopBlock) {
    const std::string gif = temporary_path("bytes.gif");
    const std::string png = temporary_path("bytes.png");
    ASSERT_EQ(run_lab("record --seed 3 --frames 2 --gif " + gif + " --png " + png), 0);
    const std::string g = file_bytes(gif);
    std::string want = "GIF89a";
    want += std::string("\x80\x02\xe0\x01", 4); // 640 x 480
    want += std::string("\xb3\x00\x00", 3);      // a global table of 2^(3+1) colours
    for (const auto& rgb : PALETTE) {
        want += std::string(reinterpret_cast<const char*>(rgb), 3);
    }
    want += std::string("\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
    ASSERT_GE(g.size(), want.size());
    EXPECT_EQ(g.substr(0, want.size()), want);
    const std::string p = file_bytes(png);
    std::string plte = std::string("\x00\x00\x00\x30PLTE", 8); // 48 bytes: 16 colours
    for (const auto& rgb : PALETTE) {
        plte += std::string(reinterpret_cast<const char*>(rgb), 3);
    }
    EXPECT_NE(p.find(plte), std::string::npos);
    std::remove(gif.c_str());
    std::remove(png.c_str());
}

// Asking for both files must not disturb either: the PNG has to match, byte for byte, one written
// without a GIF, and the movie has to end on that same picture.
TEST(RecordGif, AndPngInOneRunAgreeWithSeparateRuns) {
    const std::string png = temporary_path("both.png");
    const std::string gif = temporary_path("both.gif");
    const std::string png_alone = temporary_path("alone.png");
    ASSERT_EQ(run_lab("record --seed 5 --frames 30 --every 7 --png " + png + " --gif " + gif), 0);
    ASSERT_EQ(run_lab("record --seed 5 --frames 30 --png " + png_alone), 0);
    EXPECT_EQ(file_bytes(png), file_bytes(png_alone));
    const decoded_gif movie = read_gif(gif);
    ASSERT_EQ(movie.pictures.size(), 6u); // 0, 7, 14, 21, 28, 30
    EXPECT_TRUE(movie.pictures.back() == read_png(png, 1));
    for (const auto& path : {png, gif, png_alone}) {
        std::remove(path.c_str());
    }
}

TEST(RecordGif, ScaledShowsThePicturesOfTheRunAndEndsOnThePng) {
    // Frames 0, 100, ... 400 replicated 2, 3 and 8 times, the last one equal to the PNG.
    const std::string png = temporary_path("scaled.png");
    const std::string gif = temporary_path("scaled.gif");
    // Each scale writes over the same two files, so they are removed only after the loop.
    for (const int scale : {2, 3, 8}) {
        SCOPED_TRACE("scale " + std::to_string(scale));
        ASSERT_EQ(run_lab("record --seed 7 --frames 400 --every 100 --scale " +
                          std::to_string(scale) + " --png " + png + " --gif " + gif),
                  0);
        const decoded_gif movie = read_gif(gif, scale);
        // The program's run is always at its own size; read_gif has already undone the scale.
        const auto want = program_pictures(7, {0, 100, 200, 300, 400});
        ASSERT_EQ(movie.pictures.size(), 5u);
        for (std::size_t i = 0; i < 5; ++i) {
            EXPECT_TRUE(movie.pictures[i] == want.at(100 * i))
                << "frame " << 100 * i << ": first difference at "
                << first_difference(movie.pictures[i], want.at(100 * i));
        }
        EXPECT_TRUE(movie.pictures.back() == read_png(png, scale));
    }
    std::remove(png.c_str());
    std::remove(gif.c_str());
}

TEST(RecordGif, EveryFrameOfOneFlyIsThere) {
    // Seed 852 draws a single fly: a frame changes a few pixels, some frames in one column
    // only, and each change must be in the movie.
    const std::string gif = temporary_path("one-fly.gif");
    ASSERT_EQ(run_lab("record --seed 852 --frames 300 --gif " + gif), 0);
    const decoded_gif movie = read_gif(gif);
    std::set<std::uint64_t> frames;
    for (std::uint64_t frame = 0; frame <= 300; ++frame) {
        frames.insert(frame);
    }
    const auto want = program_pictures(852, frames);
    // No --every is given, so one picture is expected for each frame: frame 0 and the 300 after
    // it.
    ASSERT_EQ(movie.pictures.size(), 301u);
    int single_column = 0;
    for (std::uint64_t frame = 0; frame <= 300; ++frame) {
        const picture& now = want.at(frame);
        EXPECT_TRUE(movie.pictures[frame] == now)
            << "frame " << frame << ": first difference at "
            << first_difference(movie.pictures[frame], now);
        if (frame > 0) {
            // Gathers the columns in which this frame differs from the one before. Changes at p =
            // 1290 and p = 1930 both lie in column 10, so they count as one.
            std::set<std::size_t> columns;
            for (std::size_t p = 0; p < now.size(); ++p) {
                if (now[p] != want.at(frame - 1)[p]) {
                    columns.insert(p % SCREEN_WIDTH);
                }
            }
            single_column += columns.size() == 1;
        }
    }
    // Makes sure the run really contains changes one pixel wide, the narrowest rectangles read_gif
    // has to check.
    EXPECT_GT(single_column, 0) << "no frame changed one column only: pick another seed";
    std::remove(gif.c_str());
}

} // namespace
} // namespace flyswarm
