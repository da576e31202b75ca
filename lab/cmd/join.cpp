// SPDX-License-Identifier: MIT
// flyswarm-lab join: the parts that `sweep --shard K/N` wrote, put back together into the file
// that the whole sweep writes, byte for byte. Every part is read and checked before anything
// is written: one sweep, every part there once, each finished, one kind of line end.
#include "lab/commands.hpp"
#include "lab/out/output_file.hpp"
#include "lab/sweep/part.hpp"

#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace flyswarm {

namespace {

// Turns a set of part files named on the command line into one output file. The parsed options
// land in JOIN; cmd_join has read_part load and split each named file, then checks every part
// against the first and files a pointer to it under its number. Only when every number is filled
// does it open the output and copy one header and the rows in number order. The first problem
// found ends the command through refuse.
struct join_options {
    std::vector<std::string> parts;
    std::string csv;
};

join_options JOIN;

// One part file, read and split.
struct part_file {
    std::string path;
    // header and rows are views into this string, so it must stay unchanged for as long as they
    // are used.
    std::string text;
    std::string_view line_end; // "\r\n" or "\n", as its header ends
    std::string_view header;   // with its line end
    std::string_view rows;     // every row, with their line ends
    std::uint64_t row_count;
    sweep_part part;
};

// Never returns, so callers go on as if the condition they tested cannot hold; read_part, for one,
// dereferences the parsed part line right after its check.
[[noreturn]] void refuse(const std::string& message) {
    lab_fail(LAB_USAGE, "join: " + message);
}

std::string read_whole(const std::string& path) {
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (in == nullptr) {
        refuse("cannot read " + path + ": " + std::strerror(errno));
    }
    std::string text;
    char buffer[65536];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0) {
        text.append(buffer, got);
    }
    // fread gives 0 both at the end of the file and on an error, so ferror tells them apart. errno
    // is saved here because fclose may change it.
    const int error = std::ferror(in) ? errno : 0;
    std::fclose(in);
    if (error != 0) {
        refuse("cannot read " + path + ": " + std::strerror(error));
    }
    return text;
}

// Reads one part: a header, its rows and the part line, every line ended alike.
part_file read_part(const std::string& path) {
    part_file file{path, read_whole(path), {}, {}, {}, 0, {}};
    const std::string_view text = file.text;
    const std::size_t first_end = text.find('\n');
    if (first_end == std::string_view::npos) {
        refuse(path + " is not a part of a sweep: it has no whole header line");
    }
    // The header settles the line end for the whole file. The test for first_end > 0 keeps the
    // index in range when the file begins with a newline.
    file.line_end = first_end > 0 && text[first_end - 1] == '\r' ? "\r\n" : "\n";
    file.header = text.substr(0, first_end + 1);
    std::size_t start = first_end + 1;
    std::string_view last; // the last line, without its line end
    std::size_t last_start = start;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            refuse(path + " is not a finished part of a sweep: its last line has no line end "
                          "(sweep --resume with the same options finishes it)");
        }
        // In an empty line end equals start, and the byte before it belongs to the previous line,
        // so it is not looked at.
        const bool crlf = end > start && text[end - 1] == '\r';
        if (crlf != (file.line_end.size() == 2)) {
            refuse(path + " mixes CRLF and LF line ends");
        }
        last_start = start;
        // Cuts off the CR as well as the LF: with start 10, end 20 and CRLF the length is 20 + 1 -
        // 2 - 10 = 9, bytes 10 to 18.
        last = text.substr(start, end + 1 - file.line_end.size() - start);
        ++file.row_count;
        start = end + 1;
    }
    const auto part = parse_part_line(last);
    if (file.row_count == 0 || !part) {
        refuse(path + " is not a finished part of a sweep: it does not end with the part line "
                      "of sweep --shard (sweep --resume with the same options finishes it)");
    }
    file.part = *part;
    --file.row_count; // the part line is not a row
    // Stops where the last line starts, so the part line never reaches the joined file.
    file.rows = text.substr(first_end + 1, last_start - (first_end + 1));
    return file;
}

std::string part_name(const sweep_part& part) {
    return std::to_string(part.k) + "/" + std::to_string(part.n);
}

} // namespace

CLI::App* declare_join(CLI::App& lab) {
    CLI::App* join = lab.add_subcommand(
        "join", "Join the parts of a sweep written by sweep --shard K/N into the sweep's file");
    join->add_option("parts", JOIN.parts, "The part files, in any order")
        ->type_name("PART...")
        ->required();
    join->add_option("--csv", JOIN.csv, "Write the joined sweep to FILE; - for standard output")
        ->type_name("FILE")
        ->required();
    return join;
}

int cmd_join() {
    std::vector<part_file> files;
    files.reserve(JOIN.parts.size());
    for (const std::string& path : JOIN.parts) {
        files.push_back(read_part(path));
    }
    // There is at least one file, since the parts option is required.
    const part_file& first = files.front();
    // By part number; each part is named once.
    std::vector<const part_file*> by_number(first.part.n, nullptr);
    for (const part_file& file : files) {
        const sweep_part& part = file.part;
        if (file.line_end != first.line_end) {
            refuse(file.path + " has " + (file.line_end.size() == 2 ? "CRLF" : "LF") +
                   " line ends and " + first.path + " " +
                   (first.line_end.size() == 2 ? "CRLF" : "LF"));
        }
        // Comparing n with the first part's comes before the slot lookup, because by_number has
        // only that many slots.
        if (file.header != first.header || part.n != first.part.n || part.runs != first.part.runs ||
            part.options != first.part.options) {
            refuse(file.path + " is part " + part_name(part) + " of another sweep than " +
                   first.path + " (" + part.options + " in " + std::to_string(part.n) +
                   " parts, not " + first.part.options + " in " + std::to_string(first.part.n) +
                   ")");
        }
        const part_file*& slot = by_number[part.k - 1];
        if (slot != nullptr) {
            refuse(file.path + " is part " + part_name(part) + ", as is " + slot->path);
        }
        slot = &file;
        const run_span span = part_span(part);
        // The span is half-open: from 10 to 15 it covers runs 10 to 14, five rows.
        if (file.row_count != span.end - span.first) {
            refuse(file.path + " holds " + std::to_string(file.row_count) + " rows, not the " +
                   std::to_string(span.end - span.first) + " runs of part " + part_name(part));
        }
    }
    // Duplicates are already refused, so an empty slot means a missing part. With parts 1/3 and
    // 3/3 given, k = 2 is reported.
    for (std::uint64_t k = 1; k <= first.part.n; ++k) {
        if (by_number[k - 1] == nullptr) {
            refuse("part " + std::to_string(k) + "/" + std::to_string(first.part.n) +
                   " is missing");
        }
    }

    output_file out = open_output(JOIN.csv, true);
    const auto write = [&out](std::string_view text) {
        if (std::fwrite(text.data(), 1, text.size(), out.stream) != text.size()) {
            cannot_write(out.target, std::strerror(errno));
        }
    };
    // All headers were found equal, so the first stands for every part.
    write(first.header);
    for (const part_file* file : by_number) {
        write(file->rows);
    }
    commit_output(out);
    return LAB_OK;
}

} // namespace flyswarm
