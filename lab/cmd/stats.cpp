// SPDX-License-Identifier: MIT
// flyswarm-lab stats: numbers about one run, headless from a seed. One CSV row at frame 0, every
// K frames after it and at frame N: how many flies are near the dung, how far they stand from
// it and from the fly-eater, and how many have reached the dung so far. Each row begins with the
// run's seed and scenario.
#include "lab/commands.hpp"
#include "lab/out/output_file.hpp"
#include "lab/out/progress.hpp"
#include "lab/run/csv_row.hpp"
#include "lab/run/run.hpp"
#include "lab/run/walk_stats.hpp"
#include "lab/words/options.hpp"
#include "lab/words/run_columns.hpp"
#include "lab/words/sampling_options.hpp"
#include "lab/words/scenario_options.hpp"

#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

namespace flyswarm {

namespace {

struct stats_options {
    std::string seed;
    sampling_options sampling;
    std::string csv;
};

stats_options STATS;

seeded_run RUN;

void write_row(output_file& out, const csv_row& row) {
    if (!csv_write(row, out.stream)) {
        cannot_write(out.target, std::strerror(errno));
    }
}

void write_stats_row(output_file& out, seeded_run& run) {
    const walk_row numbers = walk_measure(run.walk);
    csv_row row;
    csv_clear(row);
    csv_run_fields(row, run.seed, static_cast<std::uint64_t>(STATS.sampling.frames), CHOSEN);
    csv_unsigned(row, run.frame);
    csv_integer(row, numbers.near_dung);
    csv_distance(row, numbers.mean_dung);
    csv_distance(row, numbers.median_dung);
    csv_distance(row, numbers.mean_eater);
    csv_integer(row, numbers.reached);
    csv_end(row);
    write_row(out, row);
}

} // namespace

CLI::App* declare_stats(CLI::App& lab) {
    CLI::App* stats = lab.add_subcommand(
        "stats", "Write numbers about a run as CSV: frame 0, every K-th frame and frame N");
    add_seed_option(*stats, STATS.seed, "The run's seed, as flyswarm's window title shows it")
        ->required();
    add_frames_option(*stats, STATS.sampling.frames, "N: the frames to run; 0 is the set-up");
    add_every_option(*stats, STATS.sampling.every, "K: a row every K frames (default 1)");
    add_scenario_choice(*stats);
    add_csv_options(*stats, STATS.csv);
    return stats;
}

int cmd_stats() {
    const auto frames = static_cast<std::uint64_t>(STATS.sampling.frames);
    const auto every = static_cast<std::uint64_t>(STATS.sampling.every);
    output_file out = open_output(STATS.csv, true);
    csv_row header;
    csv_clear(header);
    csv_run_header(header);
    for (const char* name :
         {"frame", "near_dung", "mean_dung", "median_dung", "mean_eater", "reached"}) {
        csv_text(header, name);
    }
    csv_end(header);
    write_row(out, header);

    start_run(RUN, *parse_seed_or_title(STATS.seed), CHOSEN);
    progress bar = progress_start("frames", frames);
    sample(
        RUN, frames, every, [&out](seeded_run& run) { write_stats_row(out, run); },
        [&bar](seeded_run& run) { progress_update(bar, run.frame); });
    progress_end(bar);
    commit_output(out);
    return LAB_OK;
}

} // namespace flyswarm
