// SPDX-License-Identifier: MIT
// The text font: 8 x 8 glyphs for the 256 bytes of code page 866, the code page of the labels.
#pragma once

#include <cstdint>

namespace flyswarm {

// The 8 x 8 glyphs of code page 866, one byte a row, top row first, bit 7 the leftmost pixel.
// Generated at build time from the console font; the program needs no font file at run time.
extern const std::uint8_t FONT8X8[256][8];

// For each byte, the code point under which its glyph was found in the font's Unicode table, or 0
// where the font had none and the cell is empty. The tests check it against the system's own
// code page table; the program does not need it.
extern const char32_t FONT8X8_UNICODE[256];

} // namespace flyswarm
