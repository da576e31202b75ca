// SPDX-License-Identifier: MIT
#include "lab/sweep/resume.hpp"

#include <charconv>

namespace flyswarm {

namespace {

constexpr std::size_t SHOWN = 40;  // of a field quoted in a message

std::vector<std::string_view> split(std::string_view line) {
    std::vector<std::string_view> fields;
    for (;;) {
        const std::size_t comma = line.find(',');
        fields.push_back(line.substr(0, comma));
        if (comma == std::string_view::npos) {
            return fields;
        }
        line.remove_prefix(comma + 1);
    }
}

bool all_digits(std::string_view text) {
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return !text.empty();
}

// A frame number as the sweep writes it: plain decimal, no leading zero, at most `frames`.
bool frame_field(std::string_view text, std::uint64_t frames, std::uint64_t& value) {
    if (!all_digits(text) || (text.size() > 1 && text[0] == '0')) {
        return false;
    }
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc{} && end == text.data() + text.size() && value <= frames;
}

// A distance as the sweep writes it: digits, '.', three digits.
bool distance_field(std::string_view text) {
    const std::size_t dot = text.find('.');
    return dot != std::string_view::npos && dot + 4 == text.size() &&
           all_digits(text.substr(0, dot)) && all_digits(text.substr(dot + 1)) &&
           !(dot > 1 && text[0] == '0');
}

std::string quoted(std::string_view text) {
    std::string out = "'";
    for (const char c : text.substr(0, SHOWN)) {
        out += (c >= ' ' && c <= '~') ? c : '?';
    }
    return out + (text.size() > SHOWN ? "...'" : "'");
}

// Why the row's results are not of their kinds, or nothing. The frames at which half and nine
// tenths of the flies had reached the dung are frames or empty, the second not before the
// first; a distance has three decimals.
std::string results_problem(const std::vector<std::string_view>& fields,
                            const std::vector<std::string_view>& columns, std::size_t identifying,
                            std::uint64_t frames) {
    std::uint64_t half = 0;
    bool half_seen = false, half_empty = false;
    for (std::size_t k = identifying; k < columns.size(); ++k) {
        const std::string_view name = columns[k];
        const std::string_view text = fields[k];
        std::uint64_t frame = 0;
        if (name == "half_reached" || name == "most_reached") {
            if (!text.empty() && !frame_field(text, frames, frame)) {
                return "its " + std::string(name) + " is " + quoted(text) +
                       ", not a frame from 0 to " + std::to_string(frames) + " or empty";
            }
            if (name == "half_reached") {
                half = frame;
                half_seen = true;
                half_empty = text.empty();
            } else if (half_seen && !text.empty() && (half_empty || frame < half)) {
                return "its most_reached " + quoted(text) + " comes before its half_reached";
            }
        } else if (name == "final_mean_dung" && !distance_field(text)) {
            return "its " + std::string(name) + " is " + quoted(text) +
                   ", not a distance with three decimals";
        }
    }
    return {};
}

} // namespace

resumed_sweep read_resumed(std::string_view file, const std::vector<std::string_view>& columns,
                           std::size_t identifying, std::uint64_t runs, std::uint64_t frames,
                           const run_identity& identify) {
    resumed_sweep result{0, 0, line_end::crlf, {}};
    if (file.empty()) {
        return result;
    }
    std::string header;
    for (const std::string_view name : columns) {
        header += header.empty() ? "" : ",";
        header += name;
    }
    const std::size_t first_end = file.find('\n');
    std::string_view first = file.substr(0, first_end);
    if (!first.empty() && first.back() == '\r') {
        first.remove_suffix(1);
    } else {
        result.ends = line_end::lf;
    }
    if (first_end == std::string_view::npos || first != header) {
        result.error = "it is not a sweep's CSV file (its first line is not the sweep's header)";
        return result;
    }
    const char* end_name = result.ends == line_end::crlf ? "CRLF" : "LF";
    std::size_t at = first_end + 1;
    result.bytes = at;
    while (at < file.size()) {
        const std::size_t newline = file.find('\n', at);
        if (newline == std::string_view::npos) {
            break; // no line end: a row that was never finished, run again
        }
        std::string_view line = file.substr(at, newline - at);
        const std::string row = "row " + std::to_string(result.rows + 1) + " ";
        const bool has_cr = !line.empty() && line.back() == '\r';
        if (has_cr) {
            line.remove_suffix(1);
        }
        if (has_cr != (result.ends == line_end::crlf) ||
            line.find('\r') != std::string_view::npos) {
            result.error = row + "does not end in " + end_name + " as the header does";
            return result;
        }
        if (result.rows >= runs) {
            result.error = row + "is beyond the " + std::to_string(runs) + " runs of this sweep";
            return result;
        }
        const std::vector<std::string_view> fields = split(line);
        if (fields.size() != columns.size()) {
            result.error = row + "has " + std::to_string(fields.size()) + " fields, not " +
                           std::to_string(columns.size());
            return result;
        }
        const std::string expected = identify(result.rows);
        const std::vector<std::string_view> wanted = split(expected);
        for (std::size_t k = 0; k < identifying && k < columns.size(); ++k) {
            if (k >= wanted.size() || fields[k] != wanted[k]) {
                result.error = row + "is not the next run of this sweep: its " +
                               std::string(columns[k]) + " is " + quoted(fields[k]) +
                               ", this sweep's is " +
                               quoted(k < wanted.size() ? wanted[k] : std::string_view{});
                return result;
            }
        }
        if (const std::string problem = results_problem(fields, columns, identifying, frames);
            !problem.empty()) {
            result.error = row + "is damaged: " + problem;
            return result;
        }
        ++result.rows;
        at = newline + 1;
        result.bytes = at;
    }
    return result;
}

} // namespace flyswarm
