// SPDX-License-Identifier: MIT
// The picture in a window's surface, on SDL surfaces in memory (no display): where it lands,
// what is painted after a change, a surface that is not 32-bit, and a window with no surface.
#include "platform/graphics.hpp"
#include "platform/sdl_picture.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include <memory>

namespace flyswarm {
namespace {

// Checks how the framebuffer is fitted into an SDL surface and repainted. The fixture draws a
// known pattern with the headless backend; each test then makes a surface in memory, calls lay_out
// to place the picture and paint_changes to fill it, in that order. The rectangle that
// paint_changes returns is compared with worked-out numbers, and the surface itself, pixel by
// pixel, with the framebuffer.
struct free_surface {
    void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};
using surface_ptr = std::unique_ptr<SDL_Surface, free_surface>;

surface_ptr make_surface(int w, int h, Uint32 format) {
    return surface_ptr(SDL_CreateRGBSurfaceWithFormat(0, w, h, SDL_BITSPERPIXEL(format), format));
}

// The colour at (x, y) of the surface, as 8-bit red, green and blue.
struct rgb {
    Uint8 r, g, b;
    bool operator==(const rgb&) const = default;
};

rgb pixel_at(SDL_Surface* surface, int x, int y) {
    // The pitch counts bytes and may include padding, so the row is found in bytes before the cast
    // to a pixel type.
    const auto* row = static_cast<const Uint8*>(surface->pixels) + y * surface->pitch;
    Uint32 value = 0;
    if (surface->format->BytesPerPixel == 4) {
        value = reinterpret_cast<const Uint32*>(row)[x];
    } else {
        value = reinterpret_cast<const Uint16*>(row)[x];
    }
    rgb colour{};
    SDL_GetRGB(value, surface->format, &colour.r, &colour.g, &colour.b);
    return colour;
}

// The colour that a surface of this format gives PALETTE[index].
rgb palette_in(SDL_Surface* surface, int index) {
    // Mapping to the surface's format and back loses the same low bits as a painted pixel does, so
    // the comparison also holds for RGB565.
    rgb colour{};
    SDL_GetRGB(SDL_MapRGB(surface->format, PALETTE[index][0], PALETTE[index][1], PALETTE[index][2]),
               surface->format, &colour.r, &colour.g, &colour.b);
    return colour;
}

class WindowPicture : public testing::Test {
  protected:
    void SetUp() override {
        use_graphics_backend(HEADLESS);
        std::int16_t driver = 0, mode = 0;
        DETECTGRAPH(driver, mode);
        INITGRAPH(driver, mode, "");
        ASSERT_TRUE(graphics_active());
        // One pixel a column, down a diagonal that wraps at the bottom. The colours run from 1 to
        // 15 and never 0, so the pattern cannot pass for background: x = 14 gives 15, x = 15 gives
        // 1.
        for (int x = 0; x < SCREEN_WIDTH; ++x) {
            PUTPIXEL(static_cast<std::int16_t>(x), static_cast<std::int16_t>(x % SCREEN_HEIGHT),
                     static_cast<std::uint16_t>(1 + x % 15));
        }
        picture = std::make_unique<window_picture>();
        picture->stale = true;
    }
    void TearDown() override {
        free_picture(*picture);
        CLOSEGRAPH();
    }

    // Every pixel of the surface: the letterbox black, the picture the framebuffer's.
    void expect_shows_framebuffer(SDL_Surface* surface) {
        const picture_rect& at = picture->at;
        int wrong = 0;
        for (int y = 0; y < surface->h; ++y) {
            for (int x = 0; x < surface->w; ++x) {
                const bool inside = x >= at.x && x < at.x + at.w && y >= at.y && y < at.y + at.h;
                const int index = inside ? GETPIXEL(source_pixel(x - at.x, at.w, SCREEN_WIDTH),
                                                    source_pixel(y - at.y, at.h, SCREEN_HEIGHT))
                                         : 0;
                // Mismatches are counted, not asserted one by one, as a 1920 x 1080 surface has
                // over two million pixels.
                wrong += pixel_at(surface, x, y) == palette_in(surface, index) ? 0 : 1;
            }
        }
        EXPECT_EQ(wrong, 0) << "pixels that differ from the framebuffer";
    }

    std::unique_ptr<window_picture> picture;
};

TEST_F(WindowPicture, AWindowWithNoSurfaceIsLaidOutAgainLater) {
    EXPECT_FALSE(lay_out(*picture, nullptr));
    EXPECT_TRUE(picture->stale) << "to be fetched again at the next present";
    const surface_ptr surface = make_surface(1280, 960, SDL_PIXELFORMAT_XRGB8888);
    ASSERT_TRUE(lay_out(*picture, surface.get()));
    EXPECT_FALSE(picture->stale);
    const painted sent = paint_changes(*picture);
    EXPECT_TRUE(sent.whole);
    expect_shows_framebuffer(surface.get());
}

TEST_F(WindowPicture, EachSurfaceShowsTheWholePictureFittedAndLetterboxed) {
    struct surface_case {
        int w, h;
        Uint32 format;
        picture_rect at;
    };
    // From the screen's size up the scale is a whole number, and the rest is split evenly: 1000 x
    // 700 has no room for 2x, so 640 x 480 sits at (1000 - 640) / 2 = 180 and (700 - 480) / 2 =
    // 110. A smaller window shrinks the picture instead: 320 x 300 gives 320 x 240 with 30 rows
    // above.
    for (const surface_case& c : {
             surface_case{1280, 960, SDL_PIXELFORMAT_XRGB8888, {0, 0, 1280, 960}},
             surface_case{1000, 700, SDL_PIXELFORMAT_XRGB8888, {180, 110, 640, 480}},
             surface_case{1920, 1080, SDL_PIXELFORMAT_ARGB8888, {320, 60, 1280, 960}},
             surface_case{320, 300, SDL_PIXELFORMAT_XRGB8888, {0, 30, 320, 240}},
             surface_case{1300, 970, SDL_PIXELFORMAT_RGB565, {10, 5, 1280, 960}},
         }) {
        const surface_ptr surface = make_surface(c.w, c.h, c.format);
        ASSERT_NE(surface, nullptr);
        // A colour unlike the black letterbox, so a border left unpainted shows up as wrong
        // pixels.
        SDL_FillRect(surface.get(), nullptr, SDL_MapRGB(surface->format, 9, 99, 199));
        // The rows share one picture, and the previous lay_out cleared this flag.
        picture->stale = true;
        ASSERT_TRUE(lay_out(*picture, surface.get())) << c.w << " x " << c.h;
        EXPECT_EQ(picture->staging != nullptr, c.format == SDL_PIXELFORMAT_RGB565);
        const painted sent = paint_changes(*picture);
        EXPECT_TRUE(sent.whole);
        EXPECT_EQ(sent.part.x, c.at.x);
        EXPECT_EQ(sent.part.y, c.at.y);
        EXPECT_EQ(sent.part.w, c.at.w) << c.w << " x " << c.h;
        EXPECT_EQ(sent.part.h, c.at.h) << c.w << " x " << c.h;
        expect_shows_framebuffer(surface.get());
    }
}

TEST_F(WindowPicture, AfterAChangeOnlyItsPixelsArePaintedAndSent) {
    const surface_ptr surface = make_surface(1920, 1080, SDL_PIXELFORMAT_XRGB8888);
    ASSERT_TRUE(lay_out(*picture, surface.get()));
    // Uses up the first, whole paint, so that the next calls report changes alone.
    paint_changes(*picture);
    const painted unchanged = paint_changes(*picture);
    EXPECT_EQ(unchanged.part.w, 0) << "nothing changed: nothing to send";
    PUTPIXEL(10, 20, 14);
    PUTPIXEL(30, 25, 12);
    const painted sent = paint_changes(*picture);
    EXPECT_FALSE(sent.whole);
    // One rectangle covers both points: columns 10 to 30 are 21 and rows 20 to 25 are 6, doubled
    // to 42 x 12. Its corner is the picture's own, (320, 60), plus (20, 40).
    EXPECT_EQ(sent.part.x, 320 + 2 * 10);
    EXPECT_EQ(sent.part.y, 60 + 2 * 20);
    EXPECT_EQ(sent.part.w, 2 * 21);
    EXPECT_EQ(sent.part.h, 2 * 6);
    expect_shows_framebuffer(surface.get());
}

} // namespace
} // namespace flyswarm
