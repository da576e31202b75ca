// SPDX-License-Identifier: MIT
// The GIF adapter: an animated, looping GIF of framebuffer pictures, the 16 colours as its
// global palette, each picture after the first storing only the rectangle that changed. The only
// file that speaks giflib.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct GifFileType;

namespace flyswarm {

struct gif_movie {
    GifFileType* gif;
    int width, height, scale;
    int delay_cs;                    // between pictures, in hundredths of a second
    std::vector<std::uint8_t> shown; // the last picture added, unscaled
    std::vector<std::uint8_t> line;  // one scaled row
    bool started;
    std::FILE* out;
    int write_error; // errno of the first write that failed, else 0
    std::string error;
};

// Starts the movie on `out`; the movie must stay where it is until gif_finish. False, with the
// reason in movie.error, when it cannot be written.
bool gif_start(gif_movie& movie, std::FILE* out, int width, int height, int scale, int delay_cs);

// Adds one picture (rows of `width` colour indices).
bool gif_add(gif_movie& movie, const std::uint8_t* screen);

// Ends the movie; the stream stays open.
bool gif_finish(gif_movie& movie);

} // namespace flyswarm
