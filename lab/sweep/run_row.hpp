// SPDX-License-Identifier: MIT
// One row of a sweep: run i of its plan, stepped through the lab's run, with the sweep's
// results (the first frames at which half and nine tenths of the flies reached the dung, the
// final mean distance from it). What every worker computes, in a process or in a page's Worker.
#pragma once

#include "lab/sweep/plan.hpp"

#include <cstddef>
#include <cstdint>

namespace flyswarm {

// Writes run i's whole row, ended as CSV says, into `text` (at least sizeof csv_row::text
// bytes); returns its length.
std::size_t sweep_row(const sweep_plan& plan, std::uint64_t index, char* text);

} // namespace flyswarm
