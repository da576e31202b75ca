// SPDX-License-Identifier: MIT
// libFuzzer: the lab's value parsers and CSV fields on any text. Nothing crashes; what is
// accepted is in range, and a seed reads back as it is written.
#include "lab/csv_row.hpp"
#include "lab/options.hpp"
#include "lab/scenario_values.hpp"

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
    for (const int tenth : parse_tenths(text)) {
        check(tenth >= 1 && tenth <= 9);
    }
    for (const int flies : parse_flies(text)) {
        check(flies >= 1 && flies <= 499);
    }
    if (const auto point = parse_point(text)) {
        check(point->x >= 1 && point->x <= 498 && point->y >= 1 && point->y <= 463);
    }
    // A row of a few short fields, as the lab writes them.
    csv_row row;
    csv_clear(row);
    csv_text(row, text.substr(0, 200));
    csv_integer(row, static_cast<std::int64_t>(size) - 100);
    csv_distance(row, static_cast<double>(size) / 7.0);
    csv_empty(row);
    csv_end(row);
    check(row.size >= 2 && row.text[row.size - 2] == '\r' && row.text[row.size - 1] == '\n');
    return 0;
}
