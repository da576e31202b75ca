// SPDX-License-Identifier: MIT
// Building one CSV row in a fixed buffer: no allocation per row.
#include "lab/run/csv_row.hpp"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace flyswarm {

csv_settings CSV;

namespace {

void separate(csv_row& row) {
    if (row.fields++ > 0) {
        row.text[row.size++] = ',';
    }
}

// Rows are short (a seed, ten values, a few results); a longer one is a fault of ours.
void append(csv_row& row, const char* data, std::size_t size) {
    if (row.size + size + 3 > sizeof row.text) {
        std::fputs("flyswarm-lab: internal error: a CSV row is too long\n", stderr);
        std::abort();
    }
    if (size > 0) { // an empty field may have no data pointer at all
        std::memcpy(row.text + row.size, data, size);
    }
    row.size += size;
}

} // namespace

void csv_clear(csv_row& row) {
    row.size = 0;
    row.fields = 0;
}

void csv_text(csv_row& row, std::string_view field) {
    separate(row);
    append(row, field.data(), field.size());
}

void csv_integer(csv_row& row, std::int64_t value) {
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    csv_text(row, std::string_view(digits, static_cast<std::size_t>(result.ptr - digits)));
}

void csv_unsigned(csv_row& row, std::uint64_t value) {
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    csv_text(row, std::string_view(digits, static_cast<std::size_t>(result.ptr - digits)));
}

std::size_t format_distance(double value, char* out) {
#ifdef __EMSCRIPTEN__
    // Its C++ library has no to_chars for doubles; its printf rounds the exact binary value as
    // to_chars does, and the page never leaves the C locale.
    const int size = std::snprintf(out, 32, "%.3f", value);
    return size < 0 ? 0 : static_cast<std::size_t>(size);
#else
    const auto result = std::to_chars(out, out + 31, value, std::chars_format::fixed, 3);
    *result.ptr = '\0';
    return static_cast<std::size_t>(result.ptr - out);
#endif
}

void csv_distance(csv_row& row, double value) {
    char digits[32];
    const std::size_t size = format_distance(value, digits);
    csv_text(row, std::string_view(digits, size));
}

void csv_empty(csv_row& row) {
    csv_text(row, {});
}

void csv_end(csv_row& row) {
    if (CSV.crlf) {
        append(row, "\r\n", 2);
    } else {
        append(row, "\n", 1);
    }
}

bool csv_write(const csv_row& row, std::FILE* stream) {
    return std::fwrite(row.text, 1, row.size, stream) == row.size;
}

} // namespace flyswarm
