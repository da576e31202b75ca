// SPDX-License-Identifier: MIT
#include "lab/words/sample_rows.hpp"

#include "lab/run/walk_stats.hpp"
#include "lab/words/run_columns.hpp"
#include "model/world.hpp"

namespace flyswarm {

// Builds the header and data rows of stats and trace. A header starts from a cleared row; a data
// row starts as a copy of `fields`, the run's own columns, which must not have been ended yet,
// because the sample's values are appended before csv_end. Those values must keep the order of the
// names in the matching header.
void stats_header(csv_row& row) {
    csv_clear(row);
    csv_run_header(row);
    for (const char* name :
         {"frame", "near_dung", "mean_dung", "median_dung", "mean_eater", "reached"}) {
        csv_text(row, name);
    }
    csv_end(row);
}

void stats_row(csv_row& row, const csv_row& fields, seeded_run& run) {
    stats_row(row, fields, run.frame, walk_measure(run.walk));
}

void stats_row(csv_row& row, const csv_row& fields, std::uint64_t frame, const walk_row& numbers) {
    row = fields;
    csv_unsigned(row, frame);
    csv_integer(row, numbers.near_dung);
    csv_distance(row, numbers.mean_dung);
    csv_distance(row, numbers.median_dung);
    csv_distance(row, numbers.mean_eater);
    csv_integer(row, numbers.reached);
    csv_end(row);
}

void trace_header(csv_row& row) {
    csv_clear(row);
    csv_run_header(row);
    for (const char* name : {"frame", "fly", "x", "y"}) {
        csv_text(row, name);
    }
    csv_end(row);
}

void trace_rows(const csv_row& fields, std::uint64_t frame,
                const std::function<void(const csv_row&)>& put) {
    // One row is reused for all flies, so `put` must use or copy it before it returns.
    csv_row row;
    // Flies are numbered from 1, in PIXELS as in the output.
    for (int i = 1; i <= PIXNUMBER; ++i) {
        row = fields;
        csv_unsigned(row, frame);
        csv_integer(row, i);
        csv_integer(row, PIXELS[i].X);
        csv_integer(row, PIXELS[i].Y);
        csv_end(row);
        put(row);
    }
}

} // namespace flyswarm
