// SPDX-License-Identifier: MIT
// psf_to_cp866: turns an 8-pixel-high PSF1 console font into the program's code page 866 glyph
// table, a C++ source file that defines flyswarm::FONT8X8 (see platform/font8x8.hpp).
//
//     psf_to_cp866 INPUT.psf.gz OUTPUT.cpp
//
// The font's glyphs are in no particular order; its Unicode table says which characters each
// glyph draws. For every byte of code page 866 the tool takes the first glyph whose table entry
// lists the byte's character. The font file is read through zlib, so a plain, uncompressed .psf
// works as well.
//
// Every check fails with a message on stderr and exit status 1, before the output is touched; a
// usage error gives exit status 2. The output is first written beside its final name and then
// renamed, so an interrupted run never leaves half a table for the build to pick up.

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <map>
#include <new>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace {

// The character each byte of code page 866 stands for. The control bytes 0x01-0x1F and 0x7F get
// the pictographs code page 437 shows for them, so a stray control byte draws something one can
// recognise; 0x00 stays an empty cell.
// clang-format off
constexpr std::array<char32_t, 256> CP866_UNICODE = {
    // 00: - ☺ ☻ ♥ ♦ ♣ ♠ • ◘ ○ ◙ ♂ ♀ ♪ ♫ ☼
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    // 10: ► ◄ ↕ ‼ ¶ § ▬ ↨ ↑ ↓ → ← ∟ ↔ ▲ ▼
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    // 20: (space) ! " # $ % & ' ( ) * + , - . /
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    // 30: 0 1 2 3 4 5 6 7 8 9 : ; < = > ?
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    // 40: @ A B C D E F G H I J K L M N O
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,
    // 50: P Q R S T U V W X Y Z [ \ ] ^ _
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    // 60: ` a b c d e f g h i j k l m n o
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    // 70: p q r s t u v w x y z { | } ~ ⌂
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,
    // 80: А Б В Г Д Е Ж З И Й К Л М Н О П
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
    // 90: Р С Т У Ф Х Ц Ч Ш Щ Ъ Ы Ь Э Ю Я
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    // A0: а б в г д е ж з и й к л м н о п
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    // B0: ░ ▒ ▓ │ ┤ ╡ ╢ ╖ ╕ ╣ ║ ╗ ╝ ╜ ╛ ┐
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    // C0: └ ┴ ┬ ├ ─ ┼ ╞ ╟ ╚ ╔ ╩ ╦ ╠ ═ ╬ ╧
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    // D0: ╨ ╤ ╥ ╙ ╘ ╒ ╓ ╫ ╪ ┘ ┌ █ ▄ ▌ ▐ ▀
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    // E0: р с т у ф х ц ч ш щ ъ ы ь э ю я
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
    // F0: Ё ё Є є Ї ї Ў ў ° ∙ · √ № ¤ ■ (no-break space)
    0x0401, 0x0451, 0x0404, 0x0454, 0x0407, 0x0457, 0x040E, 0x045E,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x2116, 0x00A4, 0x25A0, 0x00A0,
};
// clang-format on

// Look-alikes tried when a font has no glyph for the character itself. Console fonts often list
// the two pointers of 0x10 and 0x11 under the triangle code points instead.
struct Substitute {
    char32_t wanted;
    char32_t instead;
};
constexpr Substitute SUBSTITUTES[] = {
    {0x25BA, 0x25B6}, // ► black right-pointing pointer -> ▶ triangle
    {0x25C4, 0x25C0}, // ◄ black left-pointing pointer -> ◀ triangle
};

// The bytes a label may use: without a glyph for every one of them the build stops. The other
// bytes get an empty cell, with a warning for the printable ones.
bool glyph_required(unsigned byte) {
    return (byte >= 0x21 && byte <= 0x7E) || (byte >= 0x80 && byte <= 0xAF) ||
           (byte >= 0xE0 && byte <= 0xF1);
}

bool printable(unsigned byte) {
    return byte >= 0x20 && byte != 0x7F;
}

constexpr unsigned GLYPH_HEIGHT = 8;
constexpr std::size_t MAX_FILE_SIZE = std::size_t{1} << 22; // far above any console font

// PSF1 layout: two magic bytes, a mode byte, the glyph height in bytes; then the glyphs, one byte
// a row; then, if the mode says so, one Unicode entry per glyph.
constexpr std::uint8_t PSF1_MAGIC[2] = {0x36, 0x04};
constexpr std::uint8_t PSF1_MODE_512 = 0x01;     // 512 glyphs instead of 256
constexpr std::uint8_t PSF1_MODE_HAS_TAB = 0x02; // a Unicode table follows the glyphs
constexpr std::uint8_t PSF1_MODE_HAS_SEQ = 0x04; // the table may hold sequences (implies a table)
constexpr std::uint16_t PSF1_SEPARATOR = 0xFFFF; // ends a glyph's entry
constexpr std::uint16_t PSF1_START_SEQ = 0xFFFE; // starts a sequence of code points

// A reason to stop; main prints it after the input's name.
struct Failure {
    std::string message;
};

std::string hex(unsigned value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

std::string describe(unsigned byte, char32_t code_point) {
    return "byte 0x" + hex(byte, 2) + " (U+" + hex(static_cast<unsigned>(code_point), 4) + ")";
}

// zlib's message for the last error on the file, without the file name zlib puts in front of it.
std::string zlib_error(gzFile file, const std::string& path) {
    int code = Z_OK;
    std::string message = gzerror(file, &code);
    const std::string prefix = path + ": ";
    if (message.compare(0, prefix.size(), prefix) == 0) {
        message.erase(0, prefix.size());
    }
    return message;
}

std::vector<std::uint8_t> read_file(const std::string& path) {
    errno = 0;
    gzFile file = gzopen(path.c_str(), "rb");
    if (file == nullptr) {
        throw Failure{std::string("cannot open: ") +
                      (errno != 0 ? std::strerror(errno) : "out of memory")};
    }
    std::vector<std::uint8_t> data;
    std::array<std::uint8_t, 16384> buffer{};
    for (;;) {
        const int got = gzread(file, buffer.data(), static_cast<unsigned>(buffer.size()));
        if (got < 0) {
            const std::string message = zlib_error(file, path);
            gzclose_r(file);
            throw Failure{"cannot read: " + message};
        }
        if (got == 0) {
            break;
        }
        data.insert(data.end(), buffer.begin(), buffer.begin() + got);
        if (data.size() > MAX_FILE_SIZE) {
            gzclose_r(file);
            throw Failure{"more than " + std::to_string(MAX_FILE_SIZE) +
                          " bytes; too large to be a console font"};
        }
    }
    // A gzip stream cut short reads as an early end of file; zlib only says so here.
    int code = Z_OK;
    gzerror(file, &code);
    if (code != Z_OK) {
        const std::string message = zlib_error(file, path);
        gzclose_r(file);
        throw Failure{"cannot read: " + message};
    }
    if (gzclose_r(file) != Z_OK) {
        throw Failure{"cannot read: the compressed data is damaged"};
    }
    return data;
}

struct Font {
    std::size_t glyph_count = 0;
    std::vector<std::uint8_t> bitmaps; // glyph_count * GLYPH_HEIGHT bytes
    // Character -> the first glyph whose entry lists it on its own. Characters that appear only
    // inside a sequence (a letter with combining marks, say) are not listed: such a glyph draws
    // the combination, not the character alone.
    std::map<char32_t, std::size_t> glyph_of;
};

Font parse_psf1(const std::vector<std::uint8_t>& data) {
    if (data.empty()) {
        throw Failure{"empty file"};
    }
    if (data.size() >= 4 && data[0] == 0x72 && data[1] == 0xB5 && data[2] == 0x4A &&
        data[3] == 0x86) {
        throw Failure{"a PSF2 font; only PSF1 fonts are read"};
    }
    const bool magic = data[0] == PSF1_MAGIC[0] && (data.size() < 2 || data[1] == PSF1_MAGIC[1]);
    if (!magic) {
        throw Failure{"not a PSF1 font: the file does not start with the bytes 36 04"};
    }
    if (data.size() < 4) {
        throw Failure{"truncated PSF1 header: " + std::to_string(data.size()) + " of 4 bytes"};
    }
    const std::uint8_t mode = data[2];
    const unsigned height = data[3];
    if ((mode & ~(PSF1_MODE_512 | PSF1_MODE_HAS_TAB | PSF1_MODE_HAS_SEQ)) != 0) {
        throw Failure{"unknown PSF1 mode bits 0x" + hex(mode, 2)};
    }
    if (height != GLYPH_HEIGHT) {
        throw Failure{"glyphs are " + std::to_string(height) + " pixels high; " +
                      std::to_string(GLYPH_HEIGHT) + " are needed"};
    }

    Font font;
    font.glyph_count = (mode & PSF1_MODE_512) != 0 ? 512 : 256;
    const std::size_t glyph_bytes = font.glyph_count * GLYPH_HEIGHT;
    const std::size_t available = data.size() - 4;
    if (available < glyph_bytes) {
        throw Failure{"glyph data truncated: " + std::to_string(available) + " of " +
                      std::to_string(glyph_bytes) + " bytes"};
    }
    font.bitmaps.assign(data.begin() + 4,
                        data.begin() + 4 + static_cast<std::ptrdiff_t>(glyph_bytes));

    if ((mode & (PSF1_MODE_HAS_TAB | PSF1_MODE_HAS_SEQ)) == 0) {
        throw Failure{"the font has no Unicode table, so its glyphs cannot be matched to "
                      "code page 866"};
    }
    const std::size_t table_start = 4 + glyph_bytes;
    const std::size_t table_bytes = data.size() - table_start;
    if (table_bytes % 2 != 0) {
        throw Failure{"Unicode table truncated: an odd length of " + std::to_string(table_bytes) +
                      " bytes"};
    }

    std::size_t at = table_start;
    for (std::size_t glyph = 0; glyph < font.glyph_count; ++glyph) {
        bool in_sequence = false;
        std::size_t sequence_length = 0;
        for (;;) {
            if (at == data.size()) {
                throw Failure{"Unicode table truncated: the entry of glyph " +
                              std::to_string(glyph) + " of " + std::to_string(font.glyph_count) +
                              " is not terminated"};
            }
            const auto value =
                static_cast<std::uint16_t>(data[at] | static_cast<unsigned>(data[at + 1]) << 8);
            at += 2;
            if (value == PSF1_SEPARATOR || value == PSF1_START_SEQ) {
                if (in_sequence && sequence_length == 0) {
                    throw Failure{"malformed Unicode table: empty sequence in the entry of glyph " +
                                  std::to_string(glyph)};
                }
                if (value == PSF1_SEPARATOR) {
                    break;
                }
                in_sequence = true;
                sequence_length = 0;
                continue;
            }
            if (value >= 0xD800 && value <= 0xDFFF) {
                throw Failure{"malformed Unicode table: U+" + hex(value, 4) +
                              " (a surrogate, not a character) in the entry of glyph " +
                              std::to_string(glyph)};
            }
            if (in_sequence) {
                ++sequence_length;
            } else {
                font.glyph_of.emplace(char32_t{value}, glyph); // keeps the first glyph
            }
        }
    }
    if (at != data.size()) {
        throw Failure{std::to_string(data.size() - at) +
                      " bytes of unexpected data after the Unicode table of " +
                      std::to_string(font.glyph_count) + " glyphs"};
    }
    return font;
}

struct Table {
    std::array<std::array<std::uint8_t, GLYPH_HEIGHT>, 256> glyphs{};
    std::array<char32_t, 256> unicode{}; // the character each glyph was found under, 0 for none
};

Table build_table(const Font& font) {
    Table table;
    std::string missing;
    for (unsigned byte = 0; byte < 256; ++byte) {
        const char32_t wanted = CP866_UNICODE[byte];
        if (wanted == 0) {
            continue;
        }
        char32_t found = wanted;
        auto glyph = font.glyph_of.find(wanted);
        for (const Substitute& substitute : SUBSTITUTES) {
            if (glyph == font.glyph_of.end() && substitute.wanted == wanted) {
                found = substitute.instead;
                glyph = font.glyph_of.find(found);
            }
        }
        if (glyph == font.glyph_of.end()) {
            if (glyph_required(byte)) {
                missing += "\n  " + describe(byte, wanted);
            } else if (printable(byte)) {
                std::fprintf(stderr, "psf_to_cp866: warning: no glyph for %s; left empty\n",
                             describe(byte, wanted).c_str());
            }
            continue;
        }
        const auto first =
            font.bitmaps.begin() + static_cast<std::ptrdiff_t>(glyph->second * GLYPH_HEIGHT);
        std::copy(first, first + GLYPH_HEIGHT, table.glyphs[byte].begin());
        table.unicode[byte] = found;
    }
    if (!missing.empty()) {
        throw Failure{"the font has no glyph for these characters of code page 866:" + missing};
    }
    return table;
}

std::string render(const Table& table, const std::string& font_name) {
    std::string out;
    out += "// Generated by psf_to_cp866 from the console font " + font_name + ". Do not edit.\n";
    out += "// The glyphs of code page 866, 8 x 8 pixels, one byte a row, top row first,\n";
    out += "// bit 7 the leftmost pixel.\n\n";
    out += "#include \"platform/font8x8.hpp\"\n\n";
    out += "namespace flyswarm {\n\n";
    out += "const std::uint8_t FONT8X8[256][8] = {\n";
    for (unsigned byte = 0; byte < 256; ++byte) {
        out += "    {";
        for (unsigned row = 0; row < GLYPH_HEIGHT; ++row) {
            out += (row == 0 ? "0x" : ", 0x") + hex(table.glyphs[byte][row], 2);
        }
        out += "}, // " + hex(byte, 2);
        const char32_t code_point = table.unicode[byte];
        out +=
            code_point == 0 ? " empty\n" : " U+" + hex(static_cast<unsigned>(code_point), 4) + "\n";
    }
    out += "};\n\n";
    out += "const char32_t FONT8X8_UNICODE[256] = {\n";
    for (unsigned byte = 0; byte < 256; byte += 8) {
        out += "   ";
        for (unsigned i = 0; i < 8; ++i) {
            out += " 0x" + hex(static_cast<unsigned>(table.unicode[byte + i]), 4) + ",";
        }
        out += "\n";
    }
    out += "};\n\n";
    out += "} // namespace flyswarm\n";
    return out;
}

void write_file(const std::string& path, const std::string& text) {
    const std::string temporary = path + ".tmp";
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr) {
        throw Failure{"cannot create " + temporary + ": " + std::strerror(errno)};
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        std::remove(temporary.c_str());
        throw Failure{"cannot write " + temporary};
    }
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    if (error) {
        std::remove(temporary.c_str());
        throw Failure{"cannot rename " + temporary + " to " + path + ": " + error.message()};
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: psf_to_cp866 INPUT.psf.gz OUTPUT.cpp\n");
        return 2;
    }
    const std::string input = argv[1];
    const std::string output = argv[2];
    try {
        const Font font = parse_psf1(read_file(input));
        const Table table = build_table(font);
        write_file(output, render(table, std::filesystem::path(input).filename().string()));
    } catch (const Failure& failure) {
        std::fprintf(stderr, "psf_to_cp866: %s: %s\n", input.c_str(), failure.message.c_str());
        return 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "psf_to_cp866: %s: %s\n", input.c_str(), error.what());
        return 1;
    }
    return 0;
}
