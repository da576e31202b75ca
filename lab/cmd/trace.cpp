// SPDX-License-Identifier: MIT
// flyswarm-lab trace: where each fly stands, frame by frame, for analysis elsewhere (Python, R,
// a spreadsheet). One CSV row per fly at frame 0, every K frames after it and at frame N, read
// from the model's own positions; each row begins with the run's seed and scenario.
#include "lab/commands.hpp"
#include "lab/out/output_file.hpp"
#include "lab/out/progress.hpp"
#include "lab/run/csv_row.hpp"
#include "lab/run/run.hpp"
#include "lab/words/options.hpp"
#include "lab/words/run_columns.hpp"
#include "lab/words/sampling_options.hpp"
#include "lab/words/scenario_options.hpp"
#include "model/world.hpp"

#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

namespace flyswarm {

namespace {

struct trace_options {
    std::string seed;
    sampling_options sampling;
    std::string csv;
};

trace_options TRACE;

seeded_run RUN;

void write_row(output_file& out, const csv_row& row) {
    if (!csv_write(row, out.stream)) {
        cannot_write(out.target, std::strerror(errno));
    }
}

// The run's fields are the same on every row: made once, then each fly's appended.
void write_flies(output_file& out, const csv_row& run, std::uint64_t frame) {
    csv_row row;
    for (int i = 1; i <= PIXNUMBER; ++i) {
        row = run;
        csv_unsigned(row, frame);
        csv_integer(row, i);
        csv_integer(row, PIXELS[i].X);
        csv_integer(row, PIXELS[i].Y);
        csv_end(row);
        write_row(out, row);
    }
}

} // namespace

CLI::App* declare_trace(CLI::App& lab) {
    CLI::App* trace = lab.add_subcommand(
        "trace", "Write each fly's position as CSV (frame,fly,x,y): frame 0, every K-th frame "
                 "and frame N");
    add_seed_option(*trace, TRACE.seed, "The run's seed, as flyswarm's window title shows it")
        ->required();
    add_frames_option(*trace, TRACE.sampling.frames, "N: the frames to run; 0 is the set-up");
    add_every_option(*trace, TRACE.sampling.every, "K: the flies every K frames (default 1)");
    add_scenario_choice(*trace);
    add_csv_options(*trace, TRACE.csv);
    return trace;
}

int cmd_trace() {
    const auto frames = static_cast<std::uint64_t>(TRACE.sampling.frames);
    const auto every = static_cast<std::uint64_t>(TRACE.sampling.every);
    const std::uint64_t seed = *parse_seed_or_title(TRACE.seed);
    output_file out = open_output(TRACE.csv, true);
    csv_row header;
    csv_clear(header);
    csv_run_header(header);
    for (const char* name : {"frame", "fly", "x", "y"}) {
        csv_text(header, name);
    }
    csv_end(header);
    write_row(out, header);

    start_run(RUN, seed, CHOSEN);
    csv_row fields;
    csv_clear(fields);
    csv_run_fields(fields, seed, frames, CHOSEN);
    progress bar = progress_start("frames", frames);
    sample(
        RUN, frames, every, [&](seeded_run& run) { write_flies(out, fields, run.frame); },
        [&bar](seeded_run& run) { progress_update(bar, run.frame); });
    progress_end(bar);
    commit_output(out);
    return LAB_OK;
}

} // namespace flyswarm
