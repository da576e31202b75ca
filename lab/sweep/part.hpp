// SPDX-License-Identifier: MIT
// A part of a sweep: `sweep --shard K/N` runs the K-th of N spans of the sweep's runs, in the
// same order, and ends its file with one part line that says which part of which sweep it is.
// `join` reads that line back to check that the parts make the whole sweep.
#pragma once

#include "lab/run/frame_limit.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace flyswarm {

// The most runs a sweep may have: the same bound as a run's frames.
inline constexpr std::uint64_t MAX_RUNS = MAX_FRAMES;

// The most parts a sweep may be split into.
inline constexpr std::uint64_t MAX_PARTS = 1'000'000;

struct sweep_part {
    std::uint64_t k, n;  // part k of n, 1 <= k <= n
    std::uint64_t runs;  // the runs of the whole sweep
    std::string options; // the sweep's options as written back, e.g. "--seeds 1..9 --frames 10"
};

// "K/N" with 1 <= K <= N <= MAX_PARTS, digits only.
std::optional<sweep_part> parse_shard(std::string_view text);

// The runs of part k of n: [first, end). The spans follow each other without a gap, differ in
// size by at most one run, and part n ends at `runs`.
struct run_span {
    std::uint64_t first, end;
};
run_span part_span(const sweep_part& part);

// The part line without its line end: "# part K/N of R runs: OPTIONS".
std::string part_line(const sweep_part& part);

// The part line read back (without its line end); nullopt for any other line.
std::optional<sweep_part> parse_part_line(std::string_view line);

} // namespace flyswarm
