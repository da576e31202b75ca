// SPDX-License-Identifier: MIT
// libFuzzer: the lab's value parsers, CSV fields and error lines on any text. Nothing crashes;
// what is accepted is in range, a seed reads back as it is written, and an error line shows the
// text on one short printable line.
#include "lab/run/csv_row.hpp"
#include "lab/run/scenario_values.hpp"
#include "lab/words/options.hpp"
#include "lab/words/usage.hpp"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void check(bool holds) {
    if (!holds) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace flyswarm;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto seed = parse_seed(text)) {
        check(std::to_string(*seed) == text || (text.size() > 1 && text[0] == '0'));
        check(parse_seed(std::to_string(*seed)) == seed);
    }
    if (const auto seed = parse_seed(text)) {
        check(parse_seed_or_title(text) == seed);
    }
    static_cast<void>(parse_seed_or_title(text));
    // Quotes, at most 80 characters of four bytes escaped, and "..."; a line of about 400.
    check(shown(text).size() <= 2 + 4 * 80 + 3);
    check(one_line(text).size() <= 400 + 4 + 3);
    for (const std::string& line : {shown(text), one_line(text)}) {
        for (const char c : line) {
            check(static_cast<unsigned char>(c) >= 0x20 && c != 0x7f);
        }
    }
    for (const int tenth : parse_tenths(text)) {
        check(tenth >= 1 && tenth <= 9);
    }
    for (const int flies : parse_flies(text)) {
        check(flies >= 1 && flies <= 499);
    }
    if (const auto point = parse_point(text)) {
        check(point->x >= 1 && point->x <= 498 && point->y >= 1 && point->y <= 463);
    }
    // A row of a few short fields, as the lab writes them, with either line end.
    CSV.crlf = size % 2 == 0;
    csv_row row;
    csv_clear(row);
    csv_text(row, text.substr(0, 200));
    csv_integer(row, static_cast<std::int64_t>(size) - 100);
    csv_distance(row, static_cast<double>(size) / 7.0);
    csv_empty(row);
    csv_end(row);
    check(row.size >= 2 && row.text[row.size - 1] == '\n' &&
          (row.text[row.size - 2] == '\r') == CSV.crlf);
    return 0;
}
