// SPDX-License-Identifier: MIT
// The legend: the scenario as seven lines of Russian text to the right of the arena. The
// lines of the dung and the fly-eater are drawn in the colours of their circles.
#include "display/cp866.hpp"
#include "display/setup.hpp"

#include "model/world.hpp"
#include "platform/graphics.hpp"

#include <charconv>
#include <cmath>

namespace flyswarm {

namespace {

constexpr auto FLIES = cp866(u8"Мухи: ");
constexpr auto DUNG = cp866(u8"Говно: ");
constexpr auto EATER = cp866(u8"Мухоед: ");
constexpr auto COUNT = cp866(u8"Кол-во мух: ");
constexpr auto SMELL = cp866(u8"Запах говна:"); // no blank after the colon
constexpr auto HUNGER = cp866(u8"Голод мух: ");
constexpr auto FRIGHT = cp866(u8"Страх мух: ");

constexpr int LEGEND_X = 505;
constexpr int LEGEND_TOP = 8;
constexpr int LEGEND_STEP = 16;

void append(legend_line& line, std::string_view text) {
    for (const char c : text) {
        if (line.size < sizeof line.bytes) {
            line.bytes[line.size++] = c;
        }
    }
}

// Decimal, no leading blanks or zeros.
void append(legend_line& line, int value) {
    char digits[12];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    append(line, std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

// Fixed point, one digit after the point, to the nearest tenth, blank-filled to width 3. The
// values are tenths, the reals nearest to k / 10, so ten times one rounds to k exactly; whole
// numbers only, as every C++ library has them in std::to_chars.
void append_tenths(legend_line& line, double value) {
    const long tenths = std::lround(value * 10.0);
    const long size = tenths < 0 ? -tenths : tenths;
    char digits[32];
    char* end = digits;
    if (tenths < 0) {
        *end++ = '-';
    }
    end = std::to_chars(end, digits + sizeof digits - 2, size / 10).ptr;
    *end++ = '.';
    *end++ = static_cast<char>('0' + size % 10);
    for (auto width = end - digits; width < 3; ++width) {
        append(line, " ");
    }
    append(line, std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

void append_pair(legend_line& line, int x, int y) {
    append(line, x);
    append(line, ",");
    append(line, y);
}

} // namespace

legend_line legend_text(int line) {
    legend_line text{};
    switch (line) {
    case 1:
        append(text, FLIES.view());
        append_pair(text, BEGINX, BEGINY);
        break;
    case 2:
        append(text, DUNG.view());
        append_pair(text, SHITX, SHITY);
        break;
    case 3:
        append(text, EATER.view());
        append_pair(text, ENEMYX, ENEMYY);
        break;
    case 4:
        append(text, COUNT.view());
        append(text, PIXNUMBER);
        break;
    case 5:
        append(text, SMELL.view());
        append(text, SENS);
        break;
    case 6:
        append(text, HUNGER.view());
        append_tenths(text, HUNGRY);
        break;
    case 7:
        append(text, FRIGHT.view());
        append_tenths(text, FEAR);
        break;
    default:
        break;
    }
    return text;
}

void DRAWLEGEND() {
    // Lines 5 to 7 keep the colour of line 4.
    constexpr int colour_before[5] = {0, PIXCOLOR, SHITCOLOR, ENEMYCOLOR, PIXCOLOR};
    for (int line = 1; line <= 7; ++line) {
        if (line <= 4) {
            SETCOLOR(static_cast<std::uint16_t>(colour_before[line]));
        }
        const legend_line text = legend_text(line);
        OUTTEXTXY(LEGEND_X, static_cast<std::int16_t>(LEGEND_TOP + (line - 1) * LEGEND_STEP),
                  text.view());
    }
}

} // namespace flyswarm
