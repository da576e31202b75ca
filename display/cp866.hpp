// SPDX-License-Identifier: MIT
// Texts as the screen's font stores them: one byte a character, code page 866. The labels are
// written as readable UTF-8 in the source and turned into those bytes at compile time.
#pragma once

#include <cstddef>
#include <string_view>

namespace flyswarm {

template <std::size_t N>
struct cp866_text {
    char bytes[N];
    std::size_t size;
    constexpr std::string_view view() const { return {bytes, size}; }
};

namespace detail {
// A code point outside ASCII and the Russian letters is a mistake in a label; calling this
// in a constant expression stops the build.
inline void not_in_code_page_866() {}

constexpr char byte(unsigned value) {
    return static_cast<char>(static_cast<unsigned char>(value));
}
} // namespace detail

// cp866(u8"Мухи: ") gives the six bytes 8C E3 E5 A8 3A 20.
template <std::size_t N>
consteval cp866_text<N> cp866(const char8_t (&utf8)[N]) {
    cp866_text<N> out{};
    std::size_t i = 0;
    while (i + 1 < N) { // the last byte of the literal is its terminating zero
        const unsigned b = utf8[i];
        unsigned code = 0;
        if (b < 0x80) {
            code = b;
            i += 1;
        } else if ((b & 0xE0) == 0xC0 && i + 2 < N) {
            code = ((b & 0x1F) << 6) | (static_cast<unsigned>(utf8[i + 1]) & 0x3F);
            i += 2;
        } else {
            detail::not_in_code_page_866();
        }
        unsigned cp = 0;
        if (code < 0x80) {
            cp = code;
        } else if (code >= 0x410 && code <= 0x43F) { // А ... п
            cp = 0x80 + (code - 0x410);
        } else if (code >= 0x440 && code <= 0x44F) { // р ... я
            cp = 0xE0 + (code - 0x440);
        } else if (code == 0x401) { // Ё
            cp = 0xF0;
        } else if (code == 0x451) { // ё
            cp = 0xF1;
        } else {
            detail::not_in_code_page_866();
        }
        out.bytes[out.size++] = detail::byte(cp);
    }
    return out;
}

} // namespace flyswarm
