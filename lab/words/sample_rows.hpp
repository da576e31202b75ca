// SPDX-License-Identifier: MIT
// The rows of stats and trace: their headers, and the rows of a run where it stands, each
// begun with the run's own fields (run_columns) and ended. Written once for the commands and
// the module's tables.
#pragma once

#include "lab/run/csv_row.hpp"
#include "lab/run/run.hpp"

#include <cstdint>
#include <functional>

namespace flyswarm {

// The header of stats: the run's columns, then frame, near_dung, mean_dung, median_dung,
// mean_eater, reached.
void stats_header(csv_row& row);

// The row of stats for `run` where it stands: `fields` (the run's own) and its walk numbers.
void stats_row(csv_row& row, const csv_row& fields, seeded_run& run);

// The same from numbers taken at `frame` before (the page keeps them for its plots).
void stats_row(csv_row& row, const csv_row& fields, std::uint64_t frame, const walk_row& numbers);

// The header of trace: the run's columns, then frame, fly, x, y.
void trace_header(csv_row& row);

// The rows of trace at `frame`, one per fly in index order, each handed to `put`.
void trace_rows(const csv_row& fields, std::uint64_t frame,
                const std::function<void(const csv_row&)>& put);

} // namespace flyswarm
