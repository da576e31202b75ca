// SPDX-License-Identifier: MIT
#include "lab/out/png_file.hpp"

#include "platform/graphics.hpp"
#include "platform/present.hpp"

#include <png.h>

#include <csetjmp>
#include <vector>

namespace flyswarm {

namespace {

// Writes one picture as a 4-bit palette PNG through libpng. write_png owns the row buffers and
// libpng's structures, and write_picture makes the calls that may fail midway. On an error libpng
// calls this handler, which stores the message in the caller's string through the error pointer
// and jumps to the setjmp in write_picture. That returns false, and write_png still destroys the
// structures. The handler must not return to libpng, hence the jump.
void on_png_error(png_structp png, png_const_charp message) {
    *static_cast<std::string*>(png_get_error_ptr(png)) = message;
    png_longjmp(png, 1);
}

// Empty on purpose: without a handler, libpng prints its warnings on standard error.
void on_png_warning(png_structp, png_const_charp) {}

// The libpng calls, behind the jump point that libpng's errors return to. Only plain values
// live here, so nothing is clobbered by the jump; the row buffers belong to the caller.
bool write_picture(png_structp png, png_infop info, std::FILE* out, const std::uint8_t* screen,
                   int width, int height, int scale, int transparent, std::uint8_t* line,
                   png_byte* row) {
    // setjmp returns 0 when first called and 1 after the handler's jump. It has to come before the
    // other libpng calls here, which need a place to return to.
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_init_io(png, out);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width * scale),
                 static_cast<png_uint_32>(height * scale), 4, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color colours[16];
    for (int i = 0; i < 16; ++i) {
        colours[i] = png_color{PALETTE[i][0], PALETTE[i][1], PALETTE[i][2]};
    }
    png_set_PLTE(png, info, colours, 16);
    if (transparent >= 0 && transparent < 16) {
        png_byte alpha[16];
        for (int i = 0; i < 16; ++i) {
            alpha[i] = i == transparent ? 0 : 255;
        }
        // Only the entries up to the transparent one are stored, as PNG takes the rest as opaque:
        // colour 3 stores four entries, 255, 255, 255 and 0.
        png_set_tRNS(png, info, alpha, transparent + 1, nullptr);
    }
    png_write_info(png, info);
    const int out_width = width * scale;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* in =
            screen + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
        replicate_row(in, width, out_width, 0, out_width - 1, line);
        // Two 4-bit pixels a byte, the left one in the high half.
        for (int x = 0; x < out_width; x += 2) {
            const auto left = static_cast<unsigned>(line[x]);
            // With an odd width the last byte has no right pixel and its low half is 0. Colours 5
            // and 10 side by side pack to 5 * 16 + 10 = 90.
            const auto right = x + 1 < out_width ? static_cast<unsigned>(line[x + 1]) : 0u;
            row[x / 2] = static_cast<png_byte>(left << 4 | right);
        }
        // The packed row is the same for each copy, so scaling the height needs no new packing.
        for (int copy = 0; copy < scale; ++copy) {
            png_write_row(png, row);
        }
    }
    png_write_end(png, nullptr);
    return true;
}

} // namespace

bool write_png(std::FILE* out, const std::uint8_t* screen, int width, int height, int scale,
               std::string& error, int transparent) {
    std::vector<std::uint8_t> line(static_cast<std::size_t>(width * scale));
    // Half the pixels, rounded up: a row of 5 takes 3 bytes.
    std::vector<png_byte> row((static_cast<std::size_t>(width * scale) + 1) / 2);
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, on_png_error, on_png_warning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    // If either structure could not be made, write_picture is skipped and the fallback text below
    // serves unless libpng gave a reason.
    const bool written =
        info != nullptr && write_picture(png, info, out, screen, width, height, scale, transparent,
                                         line.data(), row.data());
    if (!written && error.empty()) {
        error = "libpng failed";
    }
    // Runs on success and failure alike. `out` is left open, possibly with bytes still buffered,
    // so the caller has to flush or close it to learn whether they were written.
    png_destroy_write_struct(&png, &info);
    return written;
}

} // namespace flyswarm
