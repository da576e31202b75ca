// SPDX-License-Identifier: MIT
// The lab's CSV rows: fields joined by commas, each row ended by LF as the tools of Unix write
// and read them, or by CRLF (RFC 4180) when asked. Our fields hold no comma, quote or line
// break, so none needs quoting. Numbers are written with std::to_chars: '.' is the decimal point
// whatever the locale.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

namespace flyswarm {

// How rows end: set once from the command line (--crlf), before the first row.
struct csv_settings {
    bool crlf;
};

extern csv_settings CSV;

struct csv_row {
    char text[1024];
    std::size_t size;
    int fields;
};

void csv_clear(csv_row& row);
void csv_text(csv_row& row, std::string_view field);
void csv_integer(csv_row& row, std::int64_t value);
void csv_unsigned(csv_row& row, std::uint64_t value);
void csv_distance(csv_row& row, double value); // three decimals
void csv_empty(csv_row& row);                  // an empty field: no value

// Ends the row with LF, or CRLF under CSV.crlf; the whole row is then text[0 .. size).
void csv_end(csv_row& row);

// A distance with three decimals and '.' as the decimal point whatever the locale, into `out`
// (at least 32 bytes); returns the length.
std::size_t format_distance(double value, char* out);

// Writes the ended row; false if the stream failed.
bool csv_write(const csv_row& row, std::FILE* stream);

} // namespace flyswarm
