// SPDX-License-Identifier: MIT
#include "lab/out/gif_file.hpp"

#include "platform/graphics.hpp"
#include "platform/present.hpp"

#include <gif_lib.h>

#include <cstring>

namespace flyswarm {

namespace {

// Streams an animated GIF through giflib into a stream that the caller opened. gif_start writes
// the header, the palette and the loop block, gif_add appends one picture a call, and gif_finish
// closes the movie, so they must run in that order on one gif_movie. The movie keeps the last
// unscaled picture, against which the next one is compared, and a buffer for one scaled row.
// giflib passes its bytes to this callback, which finds the stream in UserData and returns the
// count written.
int write_to_stream(GifFileType* gif, const GifByteType* bytes, int size) {
    auto* out = static_cast<std::FILE*>(gif->UserData);
    return static_cast<int>(std::fwrite(bytes, 1, static_cast<std::size_t>(size), out));
}

// Returns false so that a caller can store the reason and fail in one statement. GifErrorString
// gives null for a code it does not know, hence the fallback text.
bool failed(gif_movie& movie, int code) {
    const char* text = GifErrorString(code);
    movie.error = text != nullptr ? text : "giflib failed";
    return false;
}

} // namespace

bool gif_start(gif_movie& movie, std::FILE* out, int width, int height, int scale, int delay_cs) {
    movie.width = width;
    movie.height = height;
    movie.scale = scale;
    movie.delay_cs = delay_cs;
    movie.started = false;
    movie.shown.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    // Sized for a full scaled row, so the row of a smaller changed box fits too.
    movie.line.assign(static_cast<std::size_t>(width * scale), 0);
    int code = 0;
    movie.gif = EGifOpen(out, write_to_stream, &code);
    if (movie.gif == nullptr) {
        return failed(movie, code);
    }
    // Must come before the screen descriptor, which writes the version into the header; the
    // control and application extensions used below belong to GIF89a.
    EGifSetGifVersion(movie.gif, true);
    GifColorType colours[16];
    for (int i = 0; i < 16; ++i) {
        colours[i] = GifColorType{PALETTE[i][0], PALETTE[i][1], PALETTE[i][2]};
    }
    ColorMapObject* map = GifMakeMapObject(16, colours);
    const int put = EGifPutScreenDesc(movie.gif, width * scale, height * scale, 4, 0, map);
    // giflib keeps its own copy of the map, so this one is freed whether or not the descriptor was
    // written.
    GifFreeMapObject(map);
    if (put == GIF_ERROR) {
        return failed(movie, movie.gif->Error);
    }
    // The application block that makes viewers loop the movie for ever (a count of 0).
    const GifByteType loop[3] = {1, 0, 0};
    if (EGifPutExtensionLeader(movie.gif, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
        EGifPutExtensionBlock(movie.gif, 11, "NETSCAPE2.0") == GIF_ERROR ||
        EGifPutExtensionBlock(movie.gif, 3, loop) == GIF_ERROR ||
        EGifPutExtensionTrailer(movie.gif) == GIF_ERROR) {
        return failed(movie, movie.gif->Error);
    }
    return true;
}

bool gif_add(gif_movie& movie, const std::uint8_t* screen) {
    // Box corners are inclusive, so the first picture covers columns 0 to width - 1 and the whole
    // height.
    pixel_box b{0, 0, movie.width - 1, movie.height - 1};
    if (movie.started) {
        b = changed_box(movie.shown.data(), screen, movie.width, movie.height);
        if (box_empty(b)) {
            b = pixel_box{0, 0, 0, 0}; // nothing changed: one pixel, as it was, keeps the timing
        }
    }
    movie.started = true;
    // Copied only after the comparison above; done earlier, the picture would be compared with
    // itself and never differ.
    std::memcpy(movie.shown.data(), screen, movie.shown.size());

    // Each picture stays as it is under the next one, which only covers what changed.
    GraphicsControlBlock control{DISPOSE_DO_NOT, false, movie.delay_cs, NO_TRANSPARENT_COLOR};
    GifByteType extension[4];
    EGifGCBToExtension(&control, extension);
    const int s = movie.scale;
    // The inclusive box becomes a scaled position and size: x0 = 10 and x1 = 12 at scale 3 give
    // left 30 and width 9.
    if (EGifPutExtension(movie.gif, GRAPHICS_EXT_FUNC_CODE, 4, extension) == GIF_ERROR ||
        EGifPutImageDesc(movie.gif, b.x0 * s, b.y0 * s, (b.x1 - b.x0 + 1) * s,
                         (b.y1 - b.y0 + 1) * s, false, nullptr) == GIF_ERROR) {
        return failed(movie, movie.gif->Error);
    }
    const int cells = (b.x1 - b.x0 + 1) * s;
    for (int y = b.y0; y <= b.y1; ++y) {
        const std::uint8_t* in =
            screen + static_cast<std::size_t>(y) * static_cast<std::size_t>(movie.width);
        replicate_row(in, movie.width, movie.width * s, b.x0 * s, (b.x1 + 1) * s - 1,
                      movie.line.data());
        // The row was widened once by replicate_row; writing it s times scales the height.
        for (int copy = 0; copy < s; ++copy) {
            if (EGifPutLine(movie.gif, movie.line.data(), cells) == GIF_ERROR) {
                return failed(movie, movie.gif->Error);
            }
        }
    }
    return true;
}

bool gif_finish(gif_movie& movie) {
    int code = 0;
    // Closing writes the trailer; the stream itself belongs to the caller (giflib opened no
    // file of its own, so EGifCloseFile closes nothing else).
    const int result = EGifCloseFile(movie.gif, &code);
    // giflib releases the handle on closing, which is why the error is read from `code` and not
    // from the movie.
    movie.gif = nullptr;
    return result == GIF_OK || failed(movie, code);
}

} // namespace flyswarm
