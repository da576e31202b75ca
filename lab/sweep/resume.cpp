// SPDX-License-Identifier: MIT
#include "lab/sweep/resume.hpp"

#include "lab/commands.hpp"
#include "lab/fail.hpp"

#include <charconv>
#include <utility>
#include <fstream>
#include <iterator>
#include <optional>
#include <sys/stat.h>

namespace flyswarm {

namespace {

constexpr std::size_t SHOWN = 40;  // of a field quoted in a message

// Keeps empty fields: "a,,b" gives three and an empty line gives one. The fields are views into
// the line, whose text must outlive them.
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

// An empty text is refused, although the loop finds nothing wrong with it.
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
    // A lone "0" is a frame, "007" is not.
    if (!all_digits(text) || (text.size() > 1 && text[0] == '0')) {
        return false;
    }
    // from_chars reports a number too large for 64 bits as an error, so a long run of digits
    // cannot wrap into the allowed range.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc{} && end == text.data() + text.size() && value <= frames;
}

// A distance as the sweep writes it: digits, '.', three digits.
bool distance_field(std::string_view text) {
    // In "12.345" the dot is at 2 and 2 + 4 is the size, 6. "0.500" passes, while "00.500" fails
    // for its leading zero.
    const std::size_t dot = text.find('.');
    return dot != std::string_view::npos && dot + 4 == text.size() &&
           all_digits(text.substr(0, dot)) && all_digits(text.substr(dot + 1)) &&
           !(dot > 1 && text[0] == '0');
}

// The text comes from a file, so bytes outside printable ASCII are shown as '?', which also keeps
// the message on one line.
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
    // The order check needs half_reached to stand before most_reached in the columns, as it
    // compares with the values remembered here. The fields must be as many as the columns, which
    // row_problem checks first.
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
                // With half_reached 120, a most_reached of 90 is refused and 120 is accepted. If
                // half_reached is empty, most_reached must be empty too.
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

// Returns an empty string for a good row, or else the end of a sentence that read_resumed starts
// with "row N ".
std::string row_problem(std::string_view line, std::uint64_t index,
                        const std::vector<std::string_view>& columns, std::size_t identifying,
                        std::uint64_t frames, const run_identity& identify) {
    const std::vector<std::string_view> fields = split(line);
    // Must come first: the loops below index the fields by column.
    if (fields.size() != columns.size()) {
        return "has " + std::to_string(fields.size()) + " fields, not " +
               std::to_string(columns.size());
    }
    // Kept in a named string because the views in `wanted` point into it.
    const std::string expected = identify(index);
    const std::vector<std::string_view> wanted = split(expected);
    for (std::size_t k = 0; k < identifying && k < columns.size(); ++k) {
        if (k >= wanted.size() || fields[k] != wanted[k]) {
            return "is not the next run of this sweep: its " + std::string(columns[k]) + " is " +
                   quoted(fields[k]) + ", this sweep's is " +
                   quoted(k < wanted.size() ? wanted[k] : std::string_view{});
        }
    }
    if (const std::string problem = results_problem(fields, columns, identifying, frames);
        !problem.empty()) {
        return "is damaged: " + problem;
    }
    return {};
}

// Accepts the longest run of finished, matching rows from the start of the file. `bytes` ends just
// after the last accepted row: a 100-byte header line, two 40-byte rows and 15 bytes of an
// unfinished row give rows 2 and bytes 180. An empty file is no error and gives 0 for both.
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
    // The header's own line end sets the one that the rows must have. A header without a line end
    // is refused even if its names are right.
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
        // Refuses a row that ends differently from the header, and also a carriage return left
        // inside the line.
        if (has_cr != (result.ends == line_end::crlf) ||
            line.find('\r') != std::string_view::npos) {
            result.error = row + "does not end in " + end_name + " as the header does";
            return result;
        }
        // Tested before row_problem, so that `identify` is not asked for a run past the end of the
        // plan or shard.
        if (result.rows >= runs) {
            result.error = row + "is beyond the " + std::to_string(runs) + " runs of this sweep";
            return result;
        }
        if (const std::string problem =
                row_problem(line, result.rows, columns, identifying, frames, identify);
            !problem.empty()) {
            result.error = row + problem;
            return result;
        }
        // The count and the offset move only after the row has passed, so they stay in step when a
        // later row stops the loop.
        ++result.rows;
        at = newline + 1;
        result.bytes = at;
    }
    return result;
}

namespace {

std::optional<std::string> read_whole(const std::string& path) {
    // Binary mode keeps the line ends as they are in the file; the byte offsets and the CRLF check
    // depend on that.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        return std::nullopt;
    }
    return text;
}

// Prepares a file's text for read_resumed and ties its rows, numbered from 0, to the runs of the
// plan's span.
resumed_sweep check_earlier(const sweep_plan& plan, std::string_view text) {
    // A finished shard ends with its part line, which is written again at the end.
    if (plan.part) {
        const std::string line = part_line(*plan.part);
        for (const std::string_view end : {"\r\n", "\n"}) {
            // The leading line feed makes sure that the part line stands on a line of its own.
            const std::string last = "\n" + line + std::string(end);
            if (text.size() >= last.size() && text.substr(text.size() - last.size()) == last) {
                // One byte less than the match is removed, so the line feed that ends the last row
                // stays. Without it that row would count as unfinished.
                text.remove_suffix(last.size() - 1);
                break;
            }
        }
    }
    // For a shard with the span [3, 6), at most 3 rows are expected and row 0 is compared with run
    // 3.
    return read_resumed(text, sweep_columns(), IDENTIFYING, plan.span.end - plan.span.first,
                        plan.frames, [&plan](std::uint64_t index) {
                            return run_identity_of(plan, plan.span.first + index);
                        });
}

} // namespace

// Picks the earlier file with the most rows that can be kept, starting from `path` and then trying
// the temporaries. A `path` that does not match the plan stops the command, while an unsuitable
// temporary is passed over.
earlier_rows resume_rows(const sweep_plan& plan, const std::string& path,
                         const std::vector<std::string>& stale, line_end ends) {
    earlier_rows best{{}, 0, ends, {}, path};
    struct stat existing {};
    if (stat(path.c_str(), &existing) == 0) {
        // A pipe or a device holds no earlier sweep, and reading one could wait for ever.
        if (!S_ISREG(existing.st_mode)) {
            lab_fail(LAB_USAGE, "--resume: " + path + " is not a regular file");
        }
        const std::optional<std::string> text = read_whole(path);
        if (!text) {
            // The code relies on lab_fail not returning, as the text is dereferenced next.
            lab_fail(LAB_USAGE, "--resume: cannot read " + path);
        }
        const resumed_sweep earlier = check_earlier(plan, *text);
        if (!earlier.error.empty()) {
            lab_fail(LAB_USAGE, "--resume: " + path + ": " + earlier.error);
        }
        // Cutting at `bytes` drops an unfinished last row and the part line, so that new rows can
        // follow directly.
        best.text = text->substr(0, earlier.bytes);
        best.rows = earlier.rows;
        // An empty file has no line ends of its own: the sweep's are kept.
        if (earlier.bytes > 0) {
            best.ends = earlier.ends;
        }
    }
    // A killed sweep's temporary file that is not this sweep's is left alone.
    for (const std::string& temporary : stale) {
        const std::optional<std::string> text = read_whole(temporary);
        if (!text) {
            continue;
        }
        const resumed_sweep earlier = check_earlier(plan, *text);
        if (!earlier.error.empty() || earlier.bytes == 0) {
            continue;
        }
        // Listed even when it is not the source of the rows, since it belongs to this sweep.
        best.used_temporaries.push_back(temporary);
        // On a tie the earlier candidate stays, so `path` is preferred to a temporary with as many
        // rows.
        if (earlier.rows > best.rows) {
            best.source = temporary;
            best.text = text->substr(0, earlier.bytes);
            best.rows = earlier.rows;
            best.ends = earlier.ends;
        }
    }
    return best;
}

// Gives row numbers in ascending order: all of them up to three rows, otherwise two picked by the
// hash and the last one. The same text gives the same rows again.
std::vector<std::uint64_t> rows_to_check(std::string_view kept, std::uint64_t rows) {
    if (rows <= 3) {
        std::vector<std::uint64_t> all;
        for (std::uint64_t i = 0; i < rows; ++i) {
            all.push_back(i);
        }
        return all;
    }
    // FNV-1a over the kept text: an edit anywhere moves the rows checked.
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : kept) {
        // The cast keeps bytes above 127 from being sign-extended where char is signed, which
        // would change the hash between platforms.
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    }
    // Two distinct rows among the rows - 1 before the last.
    const std::uint64_t others = rows - 1;
    // With 10 rows and a hash of 100, `others` is 9, first is 100 % 9 = 1 and second is (100 / 9)
    // % 8 = 3, raised to 4: rows 1, 4 and 9 are checked. As rows is at least 4 here, neither
    // divisor is zero.
    std::uint64_t first = hash % others;
    std::uint64_t second = (hash / others) % (others - 1);
    // The second number is drawn from one value fewer, and stepping over `first` makes the two
    // differ.
    if (second >= first) {
        ++second;
    }
    if (first > second) {
        std::swap(first, second);
    }
    return {first, second, rows - 1};
}

// Row 0 follows the header, and the result includes its line end: row 1 of "h\na\nb\n" is "b\n".
// The text must hold that row with its line end, because a failed find plus 1 gives 0 and would
// restart from the header.
std::string_view kept_row(std::string_view kept, std::uint64_t index) {
    std::size_t at = kept.find('\n') + 1;
    for (std::uint64_t i = 0; i < index; ++i) {
        at = kept.find('\n', at) + 1;
    }
    return kept.substr(at, kept.find('\n', at) + 1 - at);
}

// Names the first field that differs, or returns an empty string if the rows agree. Line ends are
// stripped first, so a CRLF row can match an LF one.
std::string rerun_difference(std::string_view kept, std::string_view computed) {
    const auto bare = [](std::string_view line) {
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
            line.remove_suffix(1);
        }
        return line;
    };
    const std::vector<std::string_view> have = split(bare(kept)), want = split(bare(computed));
    const std::vector<std::string_view> columns = sweep_columns();
    for (std::size_t k = 0; k < have.size() && k < want.size(); ++k) {
        if (have[k] != want[k]) {
            return "its " + std::string(k < columns.size() ? columns[k] : "field") + " is " +
                   quoted(have[k]) + ", the run gives " + quoted(want[k]);
        }
    }
    // Reached when the shared fields agree, so only a missing or extra field can be left to
    // report.
    return have.size() == want.size() ? std::string() : "its fields differ from the run's";
}

// Keeps the paths whose file starts with this sweep's header line, with either line end. The rows
// are not looked at; resume_rows does that through check_earlier.
std::vector<std::string> sweeps_among(const std::vector<std::string>& stale) {
    std::vector<std::string> sweeps;
    const std::string line = header_line();
    const std::string bare = line.substr(0, line.find_first_of("\r\n"));
    const std::string header = bare + "\r\n", lf_header = bare + "\n";
    for (const std::string& path : stale) {
        std::ifstream in(path, std::ios::binary);
        // Reads only as much as the CRLF header needs. In an LF file that is one byte more than
        // its header, hence the prefix comparison below.
        std::string first(header.size(), '\0');
        in.read(first.data(), static_cast<std::streamsize>(first.size()));
        // A short file yields fewer bytes and one that cannot be opened yields none, so the unread
        // rest is cut off and neither matches by accident.
        first.resize(static_cast<std::size_t>(in.gcount()));
        if (first == header || first.compare(0, lf_header.size(), lf_header) == 0) {
            sweeps.push_back(path);
        }
    }
    return sweeps;
}

} // namespace flyswarm
