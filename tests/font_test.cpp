// SPDX-License-Identifier: MIT
// The code page 866 glyph table, and psf_to_cp866, the tool that makes it from the console font.

#include "platform/font8x8.hpp"

#include <gtest/gtest.h>
#include <iconv.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;
using flyswarm::FONT8X8;
using flyswarm::FONT8X8_UNICODE;
using Glyph = std::array<std::uint8_t, 8>;

// A byte value gives four characters, so the eight-byte buffer has room to spare: 0x7 becomes
// "0x07".
std::string hex_byte(unsigned byte) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", byte);
    return text;
}

// Copies the rows out of the built-in C array because std::array compares by value and can be
// printed by the test macros, while two raw arrays would be compared as pointers.
Glyph glyph(unsigned byte) {
    Glyph rows{};
    std::copy(std::begin(FONT8X8[byte]), std::end(FONT8X8[byte]), rows.begin());
    return rows;
}

// The top bit of a row is its leftmost pixel. Column 0 tests 0x80 and column 7 tests 0x01, so a
// row of 0xF8 has ink in columns 0 to 4. The shape tests and picture() all rest on this order.
bool ink(unsigned byte, int row, int column) {
    return ((FONT8X8[byte][row] >> (7 - column)) & 1) != 0;
}

bool blank(unsigned byte) {
    const Glyph rows = glyph(byte);
    return std::all_of(rows.begin(), rows.end(), [](std::uint8_t row) { return row == 0; });
}

// The glyph as eight lines of '#' and '.', for failure messages.
std::string picture(unsigned byte) {
    std::string text = hex_byte(byte) + ":\n";
    for (int row = 0; row < 8; ++row) {
        for (int column = 0; column < 8; ++column) {
            text += ink(byte, row, column) ? '#' : '.';
        }
        text += '\n';
    }
    return text;
}

// Both ends of a range are included. {0x20, 0x7E} and {0x80, 0xFF} give 95 + 128 = 223 bytes,
// leaving out the control bytes and 0x7F.
std::vector<unsigned> bytes_in(std::initializer_list<std::pair<unsigned, unsigned>> ranges) {
    std::vector<unsigned> bytes;
    for (const auto& [first, last] : ranges) {
        for (unsigned byte = first; byte <= last; ++byte) {
            bytes.push_back(byte);
        }
    }
    return bytes;
}

// glibc's own converter, an independent source for what the bytes of code page 866 mean.
class Converter {
  public:
    // iconv_open reports failure through a special handle value instead of throwing, so callers
    // must check ok() before they call convert().
    Converter(const char* to, const char* from) : handle_(iconv_open(to, from)) {}
    ~Converter() {
        // A failed open leaves no descriptor to release, and iconv_close must not be given the
        // failure value.
        if (ok()) {
            iconv_close(handle_);
        }
    }
    // The object owns its descriptor; a copy would close the same one a second time.
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool ok() const { return handle_ != reinterpret_cast<iconv_t>(-1); }

    // Takes the input by value because iconv wants a pointer to non-const characters. Four output
    // bytes for each input byte are enough for UTF-32 made from a one-byte code page. An invalid,
    // incomplete or unrepresentable character gives nullopt, not a partial result.
    std::optional<std::string> convert(std::string input) {
        std::string output(input.size() * 4 + 16, '\0');
        char* in = input.data();
        std::size_t in_left = input.size();
        char* out = output.data();
        std::size_t out_left = output.size();
        if (iconv(handle_, &in, &in_left, &out, &out_left) == static_cast<std::size_t>(-1)) {
            return std::nullopt;
        }
        // iconv counts out_left down as it writes, so the bytes used are the buffer's size less
        // what is left.
        output.resize(output.size() - out_left);
        return output;
    }

  private:
    iconv_t handle_;
};

// Naming the byte order in UTF-32LE keeps iconv from putting a byte order mark in front, so one
// decoded character is exactly four bytes; any other length counts as a failure.
std::optional<char32_t> system_cp866(unsigned byte) {
    Converter converter("UTF-32LE", "CP866");
    if (!converter.ok()) {
        return std::nullopt;
    }
    const auto utf32 = converter.convert(std::string(1, static_cast<char>(byte)));
    if (!utf32 || utf32->size() != 4) {
        return std::nullopt;
    }
    char32_t code_point = 0;
    // Goes from the last byte to the first because the lowest byte is stored first. For 0x83 the
    // bytes 13 04 00 00 come together as 0x0413.
    for (int i = 3; i >= 0; --i) {
        code_point = code_point << 8 | static_cast<unsigned char>((*utf32)[static_cast<size_t>(i)]);
    }
    return code_point;
}

// ---------------------------------------------------------------------------------------------
// The table built into the program

TEST(Cp866Mapping, AgreesWithTheSystemCodePageTable) {
    for (unsigned byte : bytes_in({{0x20, 0x7E}, {0x80, 0xFF}})) {
        // ASSERT stops the test if iconv has no answer, since the optional is dereferenced in the
        // comparison that follows.
        const auto expected = system_cp866(byte);
        ASSERT_TRUE(expected.has_value()) << "iconv cannot decode CP866 byte " << hex_byte(byte);
        EXPECT_EQ(static_cast<std::uint32_t>(FONT8X8_UNICODE[byte]),
                  static_cast<std::uint32_t>(*expected))
            << "byte " << hex_byte(byte);
    }
}

TEST(Glyphs, EveryPrintableByteButTheBlanksHasInk) {
    // The space and the no-break space must be empty, so the loop below runs from 0x21 and stops
    // at 0xFE.
    EXPECT_TRUE(blank(0x20)) << picture(0x20);
    EXPECT_TRUE(blank(0xFF)) << "no-break space\n" << picture(0xFF);
    for (unsigned byte : bytes_in({{0x21, 0x7E}, {0x80, 0xFE}})) {
        EXPECT_FALSE(blank(byte)) << "byte " << hex_byte(byte);
    }
}

TEST(Glyphs, LettersOfOneAlphabetAllLookDifferent) {
    struct Alphabet {
        const char* name;
        std::vector<unsigned> bytes;
    };
    const Alphabet alphabets[] = {
        {"ASCII graphic characters", bytes_in({{0x21, 0x7E}})},
        {"Cyrillic letters", bytes_in({{0x80, 0xAF}, {0xE0, 0xF1}})},
    };
    // Pairs are compared only within one alphabet, because a Latin and a Cyrillic letter such as A
    // and А may rightly share a drawing. Starting j at i + 1 takes each pair once: the 66 Cyrillic
    // letters make 66 * 65 / 2 = 2145 comparisons.
    for (const Alphabet& alphabet : alphabets) {
        SCOPED_TRACE(alphabet.name);
        for (std::size_t i = 0; i < alphabet.bytes.size(); ++i) {
            for (std::size_t j = i + 1; j < alphabet.bytes.size(); ++j) {
                const unsigned a = alphabet.bytes[i];
                const unsigned b = alphabet.bytes[j];
                EXPECT_NE(glyph(a), glyph(b)) << picture(a) << picture(b);
            }
        }
    }
}

TEST(Glyphs, LabelCharactersAreInkedAndTellApart) {
    const char* const texts[] = {
        "Мухи: ",       "Говно: ",     "Мухоед: ",    "Кол-во мух: ",
        "Запах говна:", "Голод мух: ", "Страх мух: ", "0123456789,.-:",
    };
    // Runs the opposite way to system_cp866(): the label texts are UTF-8, and their code page
    // bytes are the indexes into the glyph table.
    Converter converter("CP866", "UTF-8");
    ASSERT_TRUE(converter.ok()) << "iconv has no CP866";
    std::set<unsigned> used;
    for (const char* text : texts) {
        const auto encoded = converter.convert(text);
        ASSERT_TRUE(encoded.has_value()) << text;
        const auto characters =
            static_cast<std::size_t>(std::count_if(text, text + std::strlen(text), [](char c) {
                // UTF-8 continuation bytes have the form 10xxxxxx, so counting the other bytes
                // counts characters. "Мухи: " is ten bytes but six characters, and must encode to
                // six bytes.
                return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
            }));
        ASSERT_EQ(encoded->size(), characters) << "one byte a character: " << text;
        for (char c : *encoded) {
            // Without the cast a signed char would turn a Cyrillic byte such as 0x8C into a
            // negative number, then into a huge index far outside the glyph table.
            used.insert(static_cast<unsigned char>(c));
        }
    }
    // The space occurs in several labels but has no ink, so it would fail the check below.
    used.erase(0x20);
    for (auto a = used.begin(); a != used.end(); ++a) {
        EXPECT_FALSE(blank(*a)) << picture(*a);
        for (auto b = std::next(a); b != used.end(); ++b) {
            EXPECT_NE(glyph(*a), glyph(*b)) << picture(*a) << picture(*b);
        }
    }
}

// These catch a table read with the wrong bit order (mirrored glyphs) or row order (upside down),
// and the font whose Г is the box-drawing tee.
constexpr unsigned GAMMA = 0x83; // Г
constexpr unsigned TEE = 0xC3;   // ├

TEST(GlyphShapes, GammaIsNotDrawnLikeTheTee) {
    EXPECT_NE(glyph(GAMMA), glyph(TEE)) << picture(GAMMA) << picture(TEE);
}

TEST(GlyphShapes, GammaHasItsBarOnTopAndItsStemOnTheLeft) {
    // Counts the ink in the top row; five of the eight pixels are enough, so the test does not fix
    // the exact width of the bar. An upside-down glyph would have its bar in the bottom row.
    int bar = 0;
    for (int column = 0; column < 8; ++column) {
        bar += ink(GAMMA, 0, column) ? 1 : 0;
    }
    EXPECT_GE(bar, 5) << picture(GAMMA);
    // The left column is checked in rows 0 to 5 only, so the letter may end above the bottom of
    // its cell.
    for (int row = 0; row < 6; ++row) {
        EXPECT_TRUE(ink(GAMMA, row, 0)) << "row " << row << "\n" << picture(GAMMA);
    }
    // Below the bar the right half must be empty. A mirrored glyph fails here, as its stem would
    // stand on the right.
    for (int row = 1; row < 8; ++row) {
        for (int column = 4; column < 8; ++column) {
            EXPECT_FALSE(ink(GAMMA, row, column)) << "row " << row << ", column " << column << "\n"
                                                  << picture(GAMMA);
        }
    }
}

TEST(GlyphShapes, TeeIsAFullHeightStrokeWithABranchToTheRight) {
    int stroke = -1;
    // Finds the leftmost column with ink in all eight rows. The loop ends as soon as stroke is 0
    // or more, and -1 means that no column was full.
    for (int column = 0; column < 8 && stroke < 0; ++column) {
        bool full = true;
        for (int row = 0; row < 8; ++row) {
            full = full && ink(TEE, row, column);
        }
        stroke = full ? column : -1;
    }
    // Must be an ASSERT, because stroke is the limit of the column loop below; with -1 that loop
    // would check nothing.
    ASSERT_GE(stroke, 0) << "no column inked from top to bottom\n" << picture(TEE);
    bool branch = false;
    for (int row = 0; row < 8; ++row) {
        // Ink in column 7 of one row is enough. The test leaves open which row holds the branch.
        branch = branch || ink(TEE, row, 7);
        for (int column = 0; column < stroke; ++column) {
            EXPECT_FALSE(ink(TEE, row, column)) << "ink left of the stroke\n" << picture(TEE);
        }
    }
    EXPECT_TRUE(branch) << "nothing reaches the right edge\n" << picture(TEE);
}

TEST(GlyphShapes, PointSitsLowAndHyphenInTheMiddle) {
    struct Case {
        unsigned byte;
        int first_row; // the ink must lie within these rows
        int last_row;
    };
    const Case cases[] = {{'.', 4, 7}, {',', 4, 7}, {'-', 2, 5}, {'_', 6, 7}};
    for (const Case& c : cases) {
        // Only rows outside the allowed band are checked, both ends of the band being allowed. For
        // '-' these are rows 0, 1, 6 and 7. An empty glyph would pass here;
        // EveryPrintableByteButTheBlanksHasInk is the test that catches it.
        for (int row = 0; row < 8; ++row) {
            if (row < c.first_row || row > c.last_row) {
                EXPECT_EQ(FONT8X8[c.byte][row], 0) << "row " << row << "\n" << picture(c.byte);
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The tool

// A PSF1 font put together byte by byte.
struct PsfFont {
    std::uint8_t magic[2] = {0x36, 0x04};
    std::uint8_t mode = 0x03; // 512 glyphs, a Unicode table
    // Only written into the header. The glyphs keep eight rows whatever it says, which lets a test
    // declare a height that does not match the data.
    std::uint8_t height = 8;
    std::vector<Glyph> glyphs = std::vector<Glyph>(512);
    std::vector<std::vector<std::uint16_t>> entries = std::vector<std::vector<std::uint16_t>>(512);

    // Lays the font out as a four-byte header, then all glyph rows, then one list of 16-bit values
    // for each glyph. With 512 glyphs of eight rows the lists start at byte 4 + 4096 = 4100.
    std::vector<std::uint8_t> bytes() const {
        std::vector<std::uint8_t> out = {magic[0], magic[1], mode, height};
        for (const Glyph& rows : glyphs) {
            out.insert(out.end(), rows.begin(), rows.end());
        }
        for (const auto& entry : entries) {
            for (std::uint16_t value : entry) {
                // Values go out low byte first: 0x0413 becomes 13 04.
                out.push_back(static_cast<std::uint8_t>(value & 0xFF));
                out.push_back(static_cast<std::uint8_t>(value >> 8));
            }
            // 0xFFFF ends the list of each glyph, also of one with no characters. The lists carry
            // no glyph number, so leaving one out would shift all later ones to the wrong glyph.
            out.push_back(0xFF);
            out.push_back(0xFF);
        }
        return out;
    }
};

// A font whose glyphs are all different and out of code page order: byte b's glyph is number
// 2b + 1, listed under a private-use character first and its own character second. Number 2b
// comes first and holds the character only inside a sequence, which must not count. Control
// bytes have no glyph, except 0x10, whose pointer is listed under its look-alike triangle.
constexpr std::uint16_t SEQUENCE = 0xFFFE;
constexpr std::uint16_t COMBINING_ACUTE = 0x0301;
constexpr std::uint16_t TRIANGLE_RIGHT = 0x25B6;

// The low and high byte together hold the whole index, so no two of the 512 glyphs are equal.
// Index 0x107 gives 07 01 5A F8 81 01 07 3C. A wrong choice of glyph therefore shows up in the
// comparison.
Glyph synthetic_glyph(unsigned index) {
    const auto low = static_cast<std::uint8_t>(index & 0xFF);
    const auto high = static_cast<std::uint8_t>(index >> 8);
    return {low, high, 0x5A, static_cast<std::uint8_t>(~low), 0x81, high, low, 0x3C};
}

// Byte 0x83 has its glyph at 2 * 131 + 1 = 263, and byte 0xFF at 511, the last one in the font.
std::size_t real_slot(unsigned byte) {
    return 2 * std::size_t{byte} + 1;
}

PsfFont synthetic_font() {
    PsfFont font;
    for (unsigned index = 0; index < 512; ++index) {
        font.glyphs[index] = synthetic_glyph(index);
    }
    // Slots of control bytes get a glyph but no characters. This shows whether the tool goes by
    // the Unicode lists, as it must then leave those bytes empty.
    for (unsigned byte : bytes_in({{0x20, 0x7E}, {0x80, 0xFF}})) {
        const auto code_point = static_cast<std::uint16_t>(system_cp866(byte).value_or(0));
        font.entries[2 * byte] = {SEQUENCE, code_point, COMBINING_ACUTE};
        font.entries[real_slot(byte)] = {static_cast<std::uint16_t>(0xE000 + byte), code_point};
    }
    font.entries[real_slot(0x10)] = {TRIANGLE_RIGHT};
    return font;
}

std::vector<std::uint8_t> synthetic_bytes() {
    return synthetic_font().bytes();
}

// Inside single quotes the shell takes everything literally except the quote itself, so each one
// closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string shell_quote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

struct ToolRun {
    int status; // exit status, or -1 when the tool did not exit normally (a crash)
    std::string messages;
};

// The 2>&1 in the command sends error messages down the same pipe, as popen reads standard output
// only. A status of -2 means that popen itself failed, which no expected exit status can match.
ToolRun run_tool(const fs::path& input, const fs::path& output) {
    const std::string command =
        shell_quote(PSF_TO_CP866) + " " + shell_quote(input) + " " + shell_quote(output) + " 2>&1";
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return {-2, std::string("popen: ") + std::strerror(errno)};
    }
    std::string messages;
    char buffer[4096];
    std::size_t got = 0;
    // Reads to the end before pclose waits for the command, so a long message cannot block the
    // tool on a full pipe or be cut short.
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        messages.append(buffer, got);
    }
    const int raw = pclose(pipe);
    // pclose returns a raw wait status, not the exit code, so it has to be unpacked; its own
    // failure value -1 is tested first.
    return {raw != -1 && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, messages};
}

// A file that cannot be opened gives an empty string, which then fails the caller's checks.
std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Returns void because ASSERT_TRUE needs that. A failed assertion leaves this helper and marks the
// test as failed, but the calling test goes on.
void write_bytes(const fs::path& path, const std::vector<std::uint8_t>& data) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.data()),
              static_cast<std::streamsize>(data.size()));
    ASSERT_TRUE(out.good()) << path;
}

// Uses EXPECT because the function returns a value. Empty data is allowed: gzwrite then returns 0,
// which equals the size, and the result is a valid gzip file with nothing in it.
std::vector<std::uint8_t> gzip(const std::vector<std::uint8_t>& data, const fs::path& scratch) {
    gzFile file = gzopen(scratch.c_str(), "wb9");
    EXPECT_NE(file, nullptr);
    if (file == nullptr) {
        return {};
    }
    EXPECT_EQ(gzwrite(file, data.data(), static_cast<unsigned>(data.size())),
              static_cast<int>(data.size()));
    // The file must be closed before it is read back, since closing writes out the remaining data
    // and the gzip trailer.
    EXPECT_EQ(gzclose(file), Z_OK);
    const std::string text = read_text(scratch);
    return {text.begin(), text.end()};
}

// The two arrays of a generated file, read back from their hexadecimal literals.
struct ParsedTable {
    std::array<Glyph, 256> glyphs{};
    std::array<char32_t, 256> unicode{};
};

// Collects up to count literals between the start marker and the next "};". The rows inside the
// glyph array close with a plain brace, so they do not end the search. A missing marker or a short
// array gives fewer values, which the caller detects by size.
std::vector<unsigned long> hex_literals(const std::string& text, const std::string& start,
                                        std::size_t count) {
    std::vector<unsigned long> values;
    std::size_t at = text.find(start);
    if (at == std::string::npos) {
        return values;
    }
    const std::size_t end = text.find("};", at);
    while (values.size() < count) {
        at = text.find("0x", at);
        if (at == std::string::npos || at > end) {
            break;
        }
        values.push_back(std::strtoul(text.c_str() + at, nullptr, 16));
        // Steps past this "0x" so that the next search finds the following literal.
        at += 2;
    }
    return values;
}

std::optional<ParsedTable> parse_generated(const std::string& text) {
    const auto glyph_rows = hex_literals(text, "FONT8X8[256][8] = {", 256 * 8);
    const auto unicode = hex_literals(text, "FONT8X8_UNICODE[256] = {", 256);
    if (glyph_rows.size() != 256 * 8 || unicode.size() != 256) {
        return std::nullopt;
    }
    ParsedTable table;
    for (std::size_t byte = 0; byte < 256; ++byte) {
        for (std::size_t row = 0; row < 8; ++row) {
            // The literals come as one flat list: row 2 of byte 0x83 is number 131 * 8 + 2 = 1050.
            table.glyphs[byte][row] = static_cast<std::uint8_t>(glyph_rows[byte * 8 + row]);
        }
        table.unicode[byte] = static_cast<char32_t>(unicode[byte]);
    }
    return table;
}

class ToolTest : public testing::Test {
  protected:
    void SetUp() override {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "." + info->name();
        // Names of parameterized tests contain slashes, which would otherwise turn into nested
        // directories.
        std::replace(name.begin(), name.end(), '/', '_');
        dir_ =
            fs::path(testing::TempDir()) / ("font_test." + name + "." + std::to_string(getpid()));
        // Clears what an earlier run may have left under the same name and process number, because
        // some tests check that a file does not exist.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        // With an error code remove_all reports failure without throwing, so a failed cleanup does
        // not fail the test.
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    fs::path path(const std::string& name) const { return dir_ / name; }

  private:
    fs::path dir_;
};

TEST_F(ToolTest, TakesEachGlyphByItsUnicodeEntry) {
    const std::vector<std::uint8_t> font = synthetic_bytes();
    write_bytes(path("font.psf.gz"), gzip(font, path("scratch.gz")));
    const ToolRun run = run_tool(path("font.psf.gz"), path("out.cpp"));
    ASSERT_EQ(run.status, 0) << run.messages;

    const std::string text = read_text(path("out.cpp"));
    EXPECT_NE(text.find("font.psf.gz"), std::string::npos) << "the header names the font";
    EXPECT_EQ(text.find(path("font.psf.gz").parent_path().string()), std::string::npos)
        << "the header names the font by its file name alone";
    const auto table = parse_generated(text);
    ASSERT_TRUE(table.has_value()) << text;
    for (unsigned byte = 0; byte < 256; ++byte) {
        SCOPED_TRACE("byte " + hex_byte(byte));
        // Mapped are the 223 bytes of the code page ranges and 0x10, together 224. The other 32
        // must come out with an empty glyph and code point 0.
        const bool mapped = (byte >= 0x20 && byte != 0x7F) || byte == 0x10;
        if (mapped) {
            // Glyph number 2b + 1 is expected. Getting 2b would mean that the tool had accepted
            // the character from inside a sequence.
            EXPECT_EQ(table->glyphs[byte], synthetic_glyph(static_cast<unsigned>(real_slot(byte))));
        } else {
            EXPECT_EQ(table->glyphs[byte], Glyph{});
            EXPECT_EQ(static_cast<std::uint32_t>(table->unicode[byte]), 0u);
        }
    }
    EXPECT_EQ(static_cast<std::uint32_t>(table->unicode[0x10]), TRIANGLE_RIGHT);
    // A fixed value for Г, so that one mapping is checked without relying on iconv, which supplied
    // the code points of the synthetic font.
    EXPECT_EQ(static_cast<std::uint32_t>(table->unicode[0x83]), 0x0413u);

    // zlib reads an uncompressed file as it is; the result must not differ.
    write_bytes(path("font.psf"), font);
    const ToolRun plain = run_tool(path("font.psf"), path("plain.cpp"));
    ASSERT_EQ(plain.status, 0) << plain.messages;
    const auto plain_table = parse_generated(read_text(path("plain.cpp")));
    ASSERT_TRUE(plain_table.has_value());
    // Compares the parsed glyphs and not the texts, because each header names its own input file.
    EXPECT_EQ(plain_table->glyphs, table->glyphs);
}

TEST_F(ToolTest, OutputForTheConsoleFontIsRepeatableAndIsTheBuiltTable) {
    const ToolRun first = run_tool(FLYSWARM_FONT_FILE, path("first.cpp"));
    const ToolRun second = run_tool(FLYSWARM_FONT_FILE, path("second.cpp"));
    ASSERT_EQ(first.status, 0) << first.messages;
    ASSERT_EQ(second.status, 0) << second.messages;
    const std::string text = read_text(path("first.cpp"));
    // The two runs differ only in the output name, so equal texts also show that this name does
    // not get into the result.
    EXPECT_EQ(text, read_text(path("second.cpp")));

    const auto table = parse_generated(text);
    ASSERT_TRUE(table.has_value());
    // Ties the table linked into this test to what the tool makes from the console font now; a
    // change to only one of them fails here.
    for (unsigned byte = 0; byte < 256; ++byte) {
        EXPECT_EQ(table->glyphs[byte], glyph(byte)) << "byte " << hex_byte(byte);
        EXPECT_EQ(table->unicode[byte], FONT8X8_UNICODE[byte]) << "byte " << hex_byte(byte);
    }
}

TEST_F(ToolTest, UsageErrorWithoutBothFileNames) {
    const std::string command = shell_quote(PSF_TO_CP866) + " 2>&1";
    std::FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char buffer[256] = {};
    const std::size_t got = std::fread(buffer, 1, sizeof buffer - 1, pipe);
    const int raw = pclose(pipe);
    ASSERT_TRUE(WIFEXITED(raw));
    // Wrong usage has its own exit status 2, while a rejected font gives 1.
    EXPECT_EQ(WEXITSTATUS(raw), 2);
    EXPECT_NE(std::string(buffer, got).find("usage"), std::string::npos);
}

// A bad input: how to make it, and what the message must say.
struct BadInput {
    // Also becomes part of the test's name, so it must be unique and made of letters and digits.
    const char* name;
    // A plain function pointer, which the lambdas in BAD_INPUTS convert to because they capture
    // nothing.
    std::vector<std::uint8_t> (*make)();
    bool compress;
    const char* message;
};

// Changes the font before it is laid out as bytes, so everything around the change stays well
// formed. Popping the last value of the entry for '7', for example, leaves 0xE037 but removes
// U+0037, and the digit is then missing.
std::vector<std::uint8_t> mutated(void (*change)(PsfFont&)) {
    PsfFont font = synthetic_font();
    change(font);
    return font.bytes();
}

// Cuts the finished bytes at a given size. Cutting one byte splits the last 16-bit value; cutting
// two removes exactly the terminator of glyph 511.
std::vector<std::uint8_t> shortened(std::size_t size) {
    std::vector<std::uint8_t> bytes = synthetic_bytes();
    bytes.resize(size);
    return bytes;
}

constexpr std::size_t TABLE_START = 4 + 512 * 8;

const BadInput BAD_INPUTS[] = {
    {"NotGzipNotAFont",
     [] {
         const std::string text = "this is a text file, not a font\n";
         return std::vector<std::uint8_t>(text.begin(), text.end());
     },
     false, "not a PSF1 font"},
    {"EmptyFile", [] { return std::vector<std::uint8_t>{}; }, true, "empty file"},
    {"WrongMagic", [] { return mutated([](PsfFont& f) { f.magic[1] = 0x05; }); }, true,
     "not a PSF1 font"},
    {"Psf2Font",
     [] {
         std::vector<std::uint8_t> bytes = {0x72, 0xB5, 0x4A, 0x86};
         bytes.resize(64);
         return bytes;
     },
     true, "PSF2"},
    {"TruncatedHeader", [] { return shortened(3); }, true, "truncated PSF1 header"},
    {"UnknownModeBits", [] { return mutated([](PsfFont& f) { f.mode |= 0x10; }); }, true,
     "mode bits"},
    {"GlyphsSixteenHigh", [] { return mutated([](PsfFont& f) { f.height = 16; }); }, true,
     "16 pixels high"},
    {"TruncatedGlyphData", [] { return shortened(4 + 300 * 8 + 5); }, true, "glyph data truncated"},
    {"NoUnicodeTable",
     [] {
         std::vector<std::uint8_t> bytes = shortened(TABLE_START);
         // Mode 0x01 still says 512 glyphs but no longer announces a Unicode table.
         // UnicodeTableMissing has the same length but keeps mode 0x03, so there the table is
         // announced and absent.
         bytes[2] = 0x01;
         return bytes;
     },
     true, "no Unicode table"},
    {"UnicodeTableMissing", [] { return shortened(TABLE_START); }, true, "not terminated"},
    {"UnicodeTableCutInHalf",
     [] { return shortened(TABLE_START + (synthetic_bytes().size() - TABLE_START) / 4 * 2); }, true,
     "not terminated"},
    {"UnicodeTableCutMidValue", [] { return shortened(synthetic_bytes().size() - 1); }, true,
     "odd length"},
    {"UnicodeTableLastEntryUnterminated", [] { return shortened(synthetic_bytes().size() - 2); },
     true, "glyph 511 of 512 is not terminated"},
    {"DataAfterUnicodeTable",
     [] {
         std::vector<std::uint8_t> bytes = synthetic_bytes();
         // The extra bytes look like one more well-formed list, the character 0x0041 and a
         // terminator, but all 512 glyphs already have theirs.
         bytes.insert(bytes.end(), {0x41, 0x00, 0xFF, 0xFF});
         return bytes;
     },
     true, "4 bytes of unexpected data"},
    {"EmptySequence", [] { return mutated([](PsfFont& f) {
                               // Glyph 7 is the slot of control byte 3 and has no characters in
                               // the synthetic font, so no needed mapping is lost. The sequence
                               // mark is followed directly by the terminator, which makes the
                               // sequence empty.
                               f.entries[7] = {0x2022, SEQUENCE};
                           }); },
     true, "empty sequence"},
    {"Surrogate", [] { return mutated([](PsfFont& f) { f.entries[9] = {0xD800}; }); }, true,
     "surrogate"},
    {"LetterOnlyInsideASequence",
     [] { return mutated([](PsfFont& f) { f.entries[real_slot(0x86)] = {0xE086}; }); }, true,
     "byte 0x86 (U+0416)"},
    {"DigitMissing",
     [] { return mutated([](PsfFont& f) { f.entries[real_slot('7')].pop_back(); }); }, true,
     "byte 0x37 (U+0037)"},
};

// Names the case in test listings instead of dumping the bytes of the struct.
void PrintTo(const BadInput& bad, std::ostream* out) {
    *out << bad.name;
}

class BadInputTest : public ToolTest, public testing::WithParamInterface<BadInput> {};

TEST_P(BadInputTest, IsRejectedWithAMessageAndNoOutput) {
    const BadInput& bad = GetParam();
    const std::vector<std::uint8_t> bytes = bad.make();
    // The name ends in .gz even when the bytes are written uncompressed.
    write_bytes(path("bad.psf.gz"), bad.compress ? gzip(bytes, path("scratch.gz")) : bytes);
    const ToolRun run = run_tool(path("bad.psf.gz"), path("out.cpp"));
    EXPECT_EQ(run.status, 1) << run.messages;
    EXPECT_NE(run.messages.find("psf_to_cp866: "), std::string::npos) << run.messages;
    EXPECT_NE(run.messages.find(bad.message), std::string::npos) << run.messages;
    EXPECT_FALSE(fs::exists(path("out.cpp")));
    // A rejected input must not leave the temporary file behind either.
    EXPECT_FALSE(fs::exists(path("out.cpp.tmp")));
}

INSTANTIATE_TEST_SUITE_P(Tool, BadInputTest, testing::ValuesIn(BAD_INPUTS),
                         [](const testing::TestParamInfo<BadInput>& param) {
                             return std::string(param.param.name);
                         });

// Damage to the compressed file itself, and a file that is not there.
TEST_F(ToolTest, RejectsADamagedOrMissingFile) {
    const std::vector<std::uint8_t> compressed = gzip(synthetic_bytes(), path("scratch.gz"));
    // Makes sure that the eight bytes changed from the middle on lie within the file.
    ASSERT_GT(compressed.size(), 100u);

    std::vector<std::uint8_t> cut = compressed;
    // Half of the file also lacks the gzip trailer with its checksum and length.
    cut.resize(cut.size() / 2);
    std::vector<std::uint8_t> damaged = compressed;
    for (std::size_t i = damaged.size() / 2; i < damaged.size() / 2 + 8; ++i) {
        // XOR with a nonzero value changes every one of these bytes, whatever it held. The gzip
        // header at the start stays intact, so the file is still recognised as compressed.
        damaged[i] = static_cast<std::uint8_t>(damaged[i] ^ 0x55);
    }
    write_bytes(path("cut.psf.gz"), cut);
    write_bytes(path("damaged.psf.gz"), damaged);

    struct Case {
        const char* file;
        const char* message;
    };
    const Case cases[] = {
        {"cut.psf.gz", "cannot read"},
        {"damaged.psf.gz", "cannot read"},
        {"absent.psf.gz", "No such file"},
    };
    // All cases share one output name, so a file left by one of them would also fail the ones
    // after it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const ToolRun run = run_tool(path(c.file), path("out.cpp"));
        EXPECT_EQ(run.status, 1) << run.messages;
        EXPECT_NE(run.messages.find(c.message), std::string::npos) << run.messages;
        EXPECT_FALSE(fs::exists(path("out.cpp")));
    }
}

} // namespace
