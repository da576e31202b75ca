// SPDX-License-Identifier: MIT
// A sweep laid out from its options: which run is at which place. Run i is seed
// first_seed + i / combinations with the combination i % combinations, the last list changing
// fastest. sweep computes the runs of its plan; --resume and join check a file's rows against it.
#pragma once

#include "lab/run/csv_row.hpp"
#include "lab/run/scenario_values.hpp"
#include "lab/sweep/part.hpp"
#include "lab/words/run_columns.hpp"
#include "lab/words/scenario_options.hpp"

#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace flyswarm {

// After the run's own columns.
inline constexpr const char* RESULT_COLUMNS[] = {"half_reached", "most_reached", "final_mean_dung"};
// seed ... overridden name the run; the rest are its results.
inline constexpr std::size_t IDENTIFYING = std::size(RUN_COLUMNS);

struct seed_range {
    std::uint64_t first, last;
};

// A..B, or one seed S for S..S.
std::optional<seed_range> parse_seed_range(std::string_view text);

struct sweep_plan {
    std::uint64_t first_seed, last_seed;
    std::uint64_t seeds;
    std::uint64_t frames;
    std::vector<int> hunger, fear, flies; // empty: the drawn value
    std::vector<scenario_point> start, dung, eater;
    std::uint64_t combinations;
    std::uint64_t runs;
    std::optional<sweep_part> part; // only these runs, when --shard is given
    run_span span;                  // the runs this sweep computes
};

// The plan of the sweep of these options; `shard` is "K/N", or empty for the whole sweep.
// nullopt when it holds more than MAX_RUNS runs (or `shard` is not K/N).
std::optional<sweep_plan> make_plan(const seed_range& seeds, std::uint64_t frames,
                                    const scenario_lists& lists, std::string_view shard);

// The options that make the sweep, written back in one form whatever way they were typed: what
// the part line of a shard names, e.g. "--seeds 1..9 --frames 300 --flies 10,20".
std::string options_text(const sweep_plan& plan);

// The plan of the part that a part line names (its options, as options_text writes them, and
// K/N); nullopt when the options are not written exactly so or do not make `part.runs` runs.
std::optional<sweep_plan> plan_of_part(const sweep_part& part);

// The chosen values of combination c.
scenario_choice choice_of(const sweep_plan& plan, std::uint64_t combination);

// Draws run i's scenario, puts the chosen values in place and writes the row's fields up to
// `overridden`: what identifies the run. Its seed.
std::uint64_t begin_row(const sweep_plan& plan, std::uint64_t index, csv_row& row);

// Run i's identifying fields joined by commas, without a line end.
std::string run_identity_of(const sweep_plan& plan, std::uint64_t index);

// The header's column names, and the header line (ended as CSV says).
std::vector<std::string_view> sweep_columns();
std::string header_line();

} // namespace flyswarm
