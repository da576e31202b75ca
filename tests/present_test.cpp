// SPDX-License-Identifier: MIT
// How the picture goes out: the fit, the box of changes, and rows scaled by replication.
#include "platform/graphics.hpp"
#include "platform/present.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace flyswarm {
namespace {

// Checks the arithmetic that puts the picture on a display, mostly from tables of inputs and
// expected values. The fit functions give the target size, changed_box finds the source pixels
// that differ, and replicate_row and palette_row fill a stretch of one target row. source_pixel
// links the row tests: replicate_row must copy the pixels it names, and first_target_pixel must be
// its inverse. Each test builds its own buffers and relies on no other test.
TEST(Present, FitIsTheLargestWholeMultipleCentredOrBelowOneTheShapeThatFits) {
    struct fit_case {
        int area_w, area_h;
        picture_rect fit;
    };
    // The spare space is halved and rounded down: 1279 wide holds 640 once, leaving 639, so x is
    // 319.
    for (const fit_case& c : {
             fit_case{640, 480, {0, 0, 640, 480}},
             fit_case{1280, 960, {0, 0, 1280, 960}},
             fit_case{1279, 960, {319, 240, 640, 480}} /* one short of twice: once, centred */,
             fit_case{1920, 1080, {320, 60, 1280, 960}},
             fit_case{2000, 500, {680, 10, 640, 480}} /* a wide area: the height decides */,
             fit_case{320, 480, {0, 120, 320, 240}} /* below one: the width decides */,
             fit_case{640, 240, {160, 0, 320, 240}} /* below one: the height decides */,
             fit_case{1, 1, {0, 0, 1, 1}},
             fit_case{0, 0, {0, 0, 1, 1}} /* never empty */,
         }) {
        const picture_rect r = fit_picture(c.area_w, c.area_h, SCREEN_WIDTH, SCREEN_HEIGHT);
        EXPECT_EQ(r.x, c.fit.x) << c.area_w << " x " << c.area_h;
        EXPECT_EQ(r.y, c.fit.y) << c.area_w << " x " << c.area_h;
        EXPECT_EQ(r.w, c.fit.w) << c.area_w << " x " << c.area_h;
        EXPECT_EQ(r.h, c.fit.h) << c.area_w << " x " << c.area_h;
    }
}

TEST(Present, OnAPageTwoWholeMultiplesOrOneAtOneDevicePixelElseTheWholeBox) {
    struct page_case {
        int area_w, area_h;
        double ratio;
        int w, h;
    };
    // The whole-box sizes round down: 1170 * 480 / 640 is 877.5, giving 877, and 700 * 640 / 480
    // is 933.3, giving 933.
    for (const page_case& c : {
             page_case{1280, 960, 1.0, 1280, 960},
             page_case{700, 500, 1.0, 640, 480} /* once, at one device pixel a pixel */,
             page_case{1170, 2532, 3.0, 1170, 877} /* a phone: the width, not 640 of 1170 */,
             page_case{1464, 1098, 1.83, 1280, 960} /* twice, in device pixels */,
             page_case{1000, 700, 1.25, 933, 700} /* once at 1.25: uneven strokes, so the box */,
             page_case{1920, 1440, 1.5, 1920, 1440},
         }) {
        const picture_rect r =
            fit_picture_on_page(c.area_w, c.area_h, c.ratio, SCREEN_WIDTH, SCREEN_HEIGHT);
        EXPECT_EQ(r.w, c.w) << c.area_w << " x " << c.area_h << " at " << c.ratio;
        EXPECT_EQ(r.h, c.h) << c.area_w << " x " << c.area_h << " at " << c.ratio;
    }
}

TEST(Present, TheBoxOfChangesHoldsEveryChangedPixelAndNoMore) {
    constexpr int W = 8, H = 5;
    struct change {
        int x, y;
    };
    struct box_case {
        const char* what;
        std::vector<change> changes;
        pixel_box box;
    };
    // Both corners are inclusive, so one pixel has x0 equal to x1. With no change the low corner
    // stays at W, H and the high one at -1, -1.
    for (const box_case& c : {
             box_case{"nothing", {}, {W, H, -1, -1}},
             box_case{"one pixel", {{3, 2}}, {3, 2, 3, 2}},
             box_case{"the corners", {{0, 0}, {W - 1, H - 1}}, {0, 0, W - 1, H - 1}},
             box_case{"a row's ends", {{1, 3}, {6, 3}}, {1, 3, 6, 3}},
             box_case{"a column", {{5, 1}, {5, 4}}, {5, 1, 5, 4}},
             box_case{"leftmost on a later row", {{4, 0}, {2, 4}}, {2, 0, 4, 4}},
         }) {
        // Equal fills leave the listed changes as the only differences.
        std::vector<std::uint8_t> before(W * H, 7), now(W * H, 7);
        for (const change& p : c.changes) {
            now[static_cast<std::size_t>(p.y * W + p.x)] = 12;
        }
        const pixel_box b = changed_box(before.data(), now.data(), W, H);
        EXPECT_EQ(b.x0, c.box.x0) << c.what;
        EXPECT_EQ(b.y0, c.box.y0) << c.what;
        EXPECT_EQ(b.x1, c.box.x1) << c.what;
        EXPECT_EQ(b.y1, c.box.y1) << c.what;
        EXPECT_EQ(box_empty(b), c.changes.empty()) << c.what;
    }
}

TEST(Present, RowsAreReplicatedByNearestNeighbourOverAnyPartOfTheRow) {
    const std::uint8_t row[4] = {1, 2, 3, 0x1F}; // the high bits are no colour
    struct row_case {
        int size, t0, t1;
        std::vector<std::uint8_t> out;
    };
    // The source index is t * 4 / size, rounded down: at size 12, targets 4 to 9 read sources 1,
    // 1, 2, 2, 2, 3.
    for (const row_case& c : {
             row_case{4, 0, 3, {1, 2, 3, 15}},
             row_case{8, 0, 7, {1, 1, 2, 2, 3, 3, 15, 15}},
             row_case{12, 4, 9, {2, 2, 3, 3, 3, 15}} /* a part from the middle */,
             row_case{12, 11, 11, {15}},
             row_case{6, 0, 5, {1, 1, 2, 3, 3, 15}} /* not whole: x * 4 / 6 */,
             row_case{2, 0, 1, {1, 3}} /* smaller: every other pixel */,
         }) {
        // Output starts at t0, not at target 0, so the buffer holds just the requested part. The
        // 99 cannot result from masking with 15, so an entry left unwritten fails the comparison.
        std::vector<std::uint8_t> out(c.out.size(), 99);
        replicate_row(row, 4, c.size, c.t0, c.t1, out.data());
        EXPECT_EQ(out, c.out) << "size " << c.size << " from " << c.t0;
        for (int t = c.t0; t <= c.t1; ++t) {
            EXPECT_EQ(row[source_pixel(t, c.size, 4)] & 15,
                      c.out[static_cast<std::size_t>(t - c.t0)])
                << "source_pixel agrees at " << t;
        }
    }
}

TEST(Present, TheFirstTargetPixelOfASourcePixelIsWhereReplicationStartsIt) {
    for (const int size : {1, 320, 639, 640, 1280, 1920, 3200}) {
        // s runs one past the last source pixel, where the answer must be the full size. That lets
        // a caller turn an inclusive source box into an exclusive target end.
        for (int s = 0; s <= SCREEN_WIDTH; ++s) {
            const int t = first_target_pixel(s, size, SCREEN_WIDTH);
            if (s == SCREEN_WIDTH) {
                EXPECT_EQ(t, size);
                continue;
            }
            // When the picture shrinks, the last source pixels may have no target at or after
            // them: at size 320, s = 639 gives t = 320, which is outside the row.
            if (t < size) {
                EXPECT_GE(source_pixel(t, size, SCREEN_WIDTH), s) << size << ", " << s;
            }
            // Together with the check above, this makes t the smallest target that reaches s. At
            // size 320, s = 3 gives t = 2, which reads source 4, while target 1 reads source 2.
            if (t > 0) {
                EXPECT_LT(source_pixel(t - 1, size, SCREEN_WIDTH), s) << size << ", " << s;
            }
        }
    }
}

TEST(Present, PaletteRowsGiveEachIndexItsColourAsTheTargetStoresIt) {
    std::uint32_t colours[16];
    rgba_colours(colours);
    std::uint8_t row[16];
    // The 0x30 bits lie outside the 16 colours, so palette_row has to mask them off before its
    // lookup.
    for (int i = 0; i < 16; ++i) {
        row[i] = static_cast<std::uint8_t>(i | 0x30);
    }
    std::uint32_t out[32];
    palette_row(row, 16, 32, 0, 31, colours, out);
    for (int t = 0; t < 32; ++t) {
        std::uint8_t bytes[4];
        // Copying out the bytes checks their order in memory, red first and alpha last, whatever
        // the byte order of the machine.
        std::memcpy(bytes, &out[t], 4);
        const std::uint8_t* rgb = PALETTE[t / 2];
        EXPECT_EQ(bytes[0], rgb[0]) << t;
        EXPECT_EQ(bytes[1], rgb[1]) << t;
        EXPECT_EQ(bytes[2], rgb[2]) << t;
        EXPECT_EQ(bytes[3], 255) << "opaque at " << t;
    }
}

} // namespace
} // namespace flyswarm
