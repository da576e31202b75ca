// SPDX-License-Identifier: MIT
// The first columns of every CSV row the lab writes about a run (sweep, stats, trace): the seed,
// the frames N, the ten scenario values in force and which of them came from the command line,
// so that every file says what it measured.
#pragma once

#include "lab/run/csv_row.hpp"
#include "lab/run/scenario_values.hpp"

#include <cstdint>
#include <string>

namespace flyswarm {

inline constexpr const char* RUN_COLUMNS[] = {"seed",   "frames",  "start_x",   "start_y", "dung_x",
                                              "dung_y", "eater_x", "eater_y",   "flies",   "smell",
                                              "hunger", "fear",    "overridden"};

// The names of the chosen values, e.g. "hunger fear"; empty if none.
std::string overridden_names(const scenario_choice& choice);

// Appends RUN_COLUMNS' names to a header row.
void csv_run_header(csv_row& row);

// Appends the run's fields, read from the model's scenario values as they are now.
void csv_run_fields(csv_row& row, std::uint64_t seed, std::uint64_t frames,
                    const scenario_choice& choice);

} // namespace flyswarm
