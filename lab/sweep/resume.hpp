// SPDX-License-Identifier: MIT
// Reading back the file of an interrupted sweep for --resume: which of its rows are whole rows
// of this very sweep, in order. Every row is checked whole: the fields that name the run must be
// this sweep's, the results must be of their kinds, and every line must end as the file's
// header does (LF or CRLF). A last line without its line end was never finished and is left to
// be run again; anything else that does not fit refuses the file.
#pragma once

#include "lab/sweep/plan.hpp"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace flyswarm {

enum class line_end { lf, crlf };

struct resumed_sweep {
    std::uint64_t rows; // whole rows, runs 0 ... rows - 1
    std::size_t bytes;  // the header and those rows: the part of the file to keep
    line_end ends;      // the file's own line ends
    std::string error;  // why the file is refused; empty when it is accepted
};

// Run i's identifying fields (seed ... overridden) as the sweep writes them, joined by commas,
// without a line end.
using run_identity = std::function<std::string(std::uint64_t index)>;

// Why `line` (a row without its line end) is not run `index` of the sweep, whole, or empty:
// e.g. "has 5 fields, not 16", "is not the next run of this sweep: its seed is '4', this
// sweep's is '3'", "is damaged: its final_mean_dung is 'x', ...".
std::string row_problem(std::string_view line, std::uint64_t index,
                        const std::vector<std::string_view>& columns, std::size_t identifying,
                        std::uint64_t frames, const run_identity& identify);

// `columns` are the header's names; the first `identifying` of them name the run, the others
// are its results. An empty file holds no rows.
resumed_sweep read_resumed(std::string_view file, const std::vector<std::string_view>& columns,
                           std::size_t identifying, std::uint64_t runs, std::uint64_t frames,
                           const run_identity& identify);

// What an earlier, interrupted run of the same sweep left: the file at `path` itself, or the
// temporary file of a sweep that was killed before it could rename it (the longer of them).
// Each row must be the run that comes next, whole; a last line without its line end is run
// again. A file that is not this sweep's ends the lab with one line and status 2.
struct earlier_rows {
    std::string text; // the header and the rows to keep
    std::uint64_t rows;
    line_end ends;                             // those of the file continued, else `ends`
    std::vector<std::string> used_temporaries; // superseded once the new file is in place
    std::string source;                        // the file the rows were read from
};
earlier_rows resume_rows(const sweep_plan& plan, const std::string& path,
                         const std::vector<std::string>& stale, line_end ends);

// The kept rows that --resume runs again to see that their values are the runs' own: the last
// one and two others chosen from the file's content (a different file, different rows), in
// increasing order, fewer when fewer are kept.
std::vector<std::uint64_t> rows_to_check(std::string_view kept, std::uint64_t rows);

// Row i (0 for the first after the header) of `kept`, with its line end.
std::string_view kept_row(std::string_view kept, std::uint64_t index);

// How a kept row differs from the row its run gives: "its final_mean_dung is '91.681', the
// run gives '1.681'"; empty when they are the same.
std::string rerun_difference(std::string_view kept, std::string_view computed);

// The killed sweeps' temporary files among `stale` that a fresh sweep replaces: those that
// hold a sweep's header.
std::vector<std::string> sweeps_among(const std::vector<std::string>& stale);

} // namespace flyswarm
