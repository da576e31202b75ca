// SPDX-License-Identifier: MIT
// flyswarm-lab join: the parts that `sweep --shard K/N` wrote, put back together into the file
// that the whole sweep writes, byte for byte. Every part is checked before anything is kept:
// one sweep, every part there once, each finished, one kind of line end, the sweep's header,
// and every row the run that this part of this sweep holds at that place, its results of their
// kinds. Parts are read as streams, a line at a time, so a part of any size takes little memory.
#include "lab/commands.hpp"
#include "lab/fail.hpp"
#include "lab/out/output_file.hpp"
#include "lab/sweep/part.hpp"
#include "lab/sweep/plan.hpp"
#include "lab/sweep/resume.hpp"

#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

namespace flyswarm {

namespace {

// The longest line a part may hold: a row is far shorter, a part line with every value of
// long lists still fits.
constexpr std::size_t MAX_LINE = 1 << 20;

struct join_options {
    std::vector<std::string> parts;
    std::string csv;
};

join_options JOIN;

// One part file, scanned: its header, the count of its rows and its part line.
struct part_file {
    std::string path;
    std::string line_end; // "\r\n" or "\n", as its header ends
    std::string header;   // with its line end
    std::string last;     // the part line, with its line end
    std::uint64_t row_count;
    sweep_part part;
};

[[noreturn]] void refuse(const std::string& message) {
    lab_fail(LAB_USAGE, "join: " + message);
}

// A part opened for reading, a line at a time.
struct line_reader {
    std::string path;
    std::FILE* in;
    std::uint64_t lines; // read so far
};

line_reader open_part(const std::string& path) {
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (in == nullptr) {
        refuse("cannot read " + path + ": " + std::strerror(errno));
    }
    struct stat file {};
    if (fstat(fileno(in), &file) == 0 && S_ISDIR(file.st_mode)) {
        std::fclose(in);
        refuse("cannot read " + path + ": " + std::strerror(EISDIR));
    }
    // A pipe or a device could not be read a second time, and /dev/zero never ends.
    if (fstat(fileno(in), &file) != 0 || !S_ISREG(file.st_mode)) {
        std::fclose(in);
        refuse(path + " is not a regular file (join reads each part twice)");
    }
    return line_reader{path, in, 0};
}

void close_part(line_reader& reader) {
    std::fclose(reader.in);
    reader.in = nullptr;
}

// The next line with its '\n' (the last may have none); false at the end of the file.
bool next_line(line_reader& reader, std::string& line) {
    line.clear();
    int c;
    while ((c = getc_unlocked(reader.in)) != EOF) {
        line.push_back(static_cast<char>(c));
        if (c == '\n') {
            break;
        }
        if (line.size() > MAX_LINE) {
            refuse(reader.path + " is not a part of a sweep: its line " +
                   std::to_string(reader.lines + 1) + " is longer than " +
                   std::to_string(MAX_LINE) + " bytes");
        }
    }
    if (std::ferror(reader.in)) {
        refuse("cannot read " + reader.path + ": " + std::strerror(errno));
    }
    if (line.empty()) {
        return false;
    }
    ++reader.lines;
    return true;
}

std::string_view without_end(std::string_view line) {
    if (line.ends_with("\r\n")) {
        line.remove_suffix(2);
    } else if (line.ends_with('\n')) {
        line.remove_suffix(1);
    }
    return line;
}

// Reads one part through: a header, its rows and the part line, every line ended alike.
part_file scan_part(const std::string& path) {
    line_reader reader = open_part(path);
    part_file file{path, {}, {}, {}, 0, {}};
    std::string line;
    if (!next_line(reader, line) || !line.ends_with('\n')) {
        refuse(path + " is not a part of a sweep: it has no whole header line");
    }
    file.line_end = line.ends_with("\r\n") ? "\r\n" : "\n";
    file.header = line;
    std::uint64_t lines = 0;
    while (next_line(reader, line)) {
        if (!line.ends_with('\n')) {
            refuse(path + " is not a finished part of a sweep: its last line has no line end "
                          "(sweep --resume with the same options finishes it)");
        }
        if (line.ends_with("\r\n") != (file.line_end.size() == 2)) {
            refuse(path + " mixes CRLF and LF line ends");
        }
        ++lines;
        file.last.swap(line);
    }
    close_part(reader);
    const auto part = parse_part_line(without_end(file.last));
    if (lines == 0 || !part) {
        refuse(path + " is not a finished part of a sweep: it does not end with the part line "
                      "of sweep --shard (sweep --resume with the same options finishes it)");
    }
    file.part = *part;
    file.row_count = lines - 1; // the part line is not a row
    return file;
}

std::string part_name(const sweep_part& part) {
    return std::to_string(part.k) + "/" + std::to_string(part.n);
}

// Reads the part again and checks each row against the plan, handing each on to `out` when
// there is one. The file must still be what scan_part read.
void check_part(const part_file& file, sweep_plan plan, output_file* out) {
    plan.part->k = file.part.k;
    plan.span = part_span(*plan.part);
    const std::vector<std::string_view> columns = sweep_columns();
    const std::string changed = file.path + " changed while join read it";
    line_reader reader = open_part(file.path);
    std::string line;
    if (!next_line(reader, line) || line != file.header) {
        refuse(changed);
    }
    for (std::uint64_t row = 0; row < file.row_count; ++row) {
        if (!next_line(reader, line) || !line.ends_with(file.line_end)) {
            refuse(changed);
        }
        const std::string problem =
            row_problem(without_end(line), row, columns, IDENTIFYING, plan.frames,
                        [&plan](std::uint64_t index) {
                            return run_identity_of(plan, plan.span.first + index);
                        });
        if (!problem.empty()) {
            refuse(file.path + " (part " + part_name(file.part) + ") row " +
                   std::to_string(row + 1) + " " + problem);
        }
        if (out != nullptr) {
            write_output(*out, line);
        }
    }
    if (!next_line(reader, line) || line != file.last || next_line(reader, line)) {
        refuse(changed);
    }
    close_part(reader);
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
        files.push_back(scan_part(path));
    }
    const part_file& first = files.front();
    const std::string header(without_end(header_line()));
    for (const part_file& file : files) {
        if (without_end(file.header) != header) {
            refuse(file.path + " is not a part of a sweep: its first line is not the sweep's "
                               "header");
        }
    }
    // By part number; each part is named once.
    std::vector<const part_file*> by_number(first.part.n, nullptr);
    for (const part_file& file : files) {
        const sweep_part& part = file.part;
        if (file.line_end != first.line_end) {
            refuse(file.path + " has " + (file.line_end.size() == 2 ? "CRLF" : "LF") +
                   " line ends and " + first.path + " " +
                   (first.line_end.size() == 2 ? "CRLF" : "LF"));
        }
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
        if (file.row_count != span.end - span.first) {
            refuse(file.path + " holds " + std::to_string(file.row_count) + " rows, not the " +
                   std::to_string(span.end - span.first) + " runs of part " + part_name(part));
        }
    }
    for (std::uint64_t k = 1; k <= first.part.n; ++k) {
        if (by_number[k - 1] == nullptr) {
            refuse("part " + std::to_string(k) + "/" + std::to_string(first.part.n) +
                   " is missing");
        }
    }
    const std::optional<sweep_plan> plan = plan_of_part(first.part);
    if (!plan) {
        refuse(first.path + " is not a part of a sweep: its part line names no sweep's options");
    }

    output_file out = open_output(JOIN.csv, true);
    // Written in place, a refused part would leave a part of the sweep behind: every part is
    // checked first. A temporary file is removed when a part is refused.
    if (out.temporary.empty()) {
        for (const part_file* file : by_number) {
            check_part(*file, *plan, nullptr);
        }
    }
    write_output(out, first.header);
    for (const part_file* file : by_number) {
        check_part(*file, *plan, &out);
    }
    commit_output(out);
    return LAB_OK;
}

} // namespace flyswarm
