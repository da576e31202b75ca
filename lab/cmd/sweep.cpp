// SPDX-License-Identifier: MIT
// flyswarm-lab sweep: many headless runs, every combination of the chosen values for every seed
// of a range, one CSV row per run, computed by worker processes and written in run order. An
// interrupted sweep keeps its finished rows; --resume continues it.
#include "lab/commands.hpp"
#include "lab/fail.hpp"
#include "lab/out/output_file.hpp"
#include "lab/out/progress.hpp"
#include "lab/run/csv_row.hpp"
#include "lab/signals.hpp"
#include "lab/sweep/part.hpp"
#include "lab/sweep/plan.hpp"
#include "lab/sweep/resume.hpp"
#include "lab/sweep/run_row.hpp"
#include "lab/sweep/workers.hpp"
#include "lab/words/options.hpp"
#include "lab/words/sampling_options.hpp"
#include "lab/words/scenario_options.hpp"
#include "lab/words/usage.hpp"

#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace flyswarm {

namespace {

struct sweep_options {
    std::string seeds;
    std::int64_t frames = 0;
    scenario_lists scenario;
    int jobs = 0;
    std::string csv;
    bool resume = false;
    std::string shard; // K/N; empty for the whole sweep
    bool check = false;
};

sweep_options SWEEP;

sweep_plan PLAN;

// Runs in a worker: the whole row of run i, as the sweep page's Workers compute it too.
std::size_t compute_run(std::uint64_t index, char* text) {
    return sweep_row(PLAN, index, text);
}

bool plan_sweep() {
    const std::optional<sweep_plan> plan =
        make_plan(*parse_seed_range(SWEEP.seeds), static_cast<std::uint64_t>(SWEEP.frames),
                  SWEEP.scenario, SWEEP.shard);
    if (!plan) {
        return false;
    }
    PLAN = *plan;
    return true;
}

// The line ends of the file being written: LF or, with --crlf, CRLF; or those of the file that
// --resume continues.
line_end ENDS = line_end::lf;

// The part line of a shard, ended as a row is before write_text gives it the file's line end.
std::string part_text() {
    return part_line(*PLAN.part) + "\r\n";
}

void write_text(output_file& out, std::string_view text) {
    std::string lf;
    if (ENDS == line_end::lf && text.size() >= 2 && text.substr(text.size() - 2) == "\r\n") {
        lf.assign(text.substr(0, text.size() - 2)).push_back('\n');
        text = lf;
    }
    if (std::fwrite(text.data(), 1, text.size(), out.stream) != text.size() ||
        std::fflush(out.stream) != 0) {
        cannot_write(out.target, std::strerror(errno));
    }
}

// Well-formed rows may still hold edited values: a few kept rows are run again, and a row that
// differs from its run refuses the file.
void check_kept_values(const earlier_rows& earlier) {
    for (const std::uint64_t row : rows_to_check(earlier.text, earlier.rows)) {
        char text[WORK_TEXT];
        const std::size_t size = compute_run(PLAN.span.first + row, text);
        const std::string difference =
            rerun_difference(kept_row(earlier.text, row), std::string_view(text, size));
        if (!difference.empty()) {
            lab_fail(LAB_USAGE, "--resume: " + earlier.source + ": row " + std::to_string(row + 1) +
                                    " is not what its run gives: " + difference);
        }
    }
}

} // namespace

CLI::App* declare_sweep(CLI::App& lab) {
    CLI::App* sweep = lab.add_subcommand(
        "sweep", "Run every combination of the chosen values for every seed of a range, in "
                 "worker processes; one CSV row per run");
    sweep->add_option("--seeds", SWEEP.seeds, "A..B: the seeds A to B, both included; S: S alone")
        ->type_name("A..B")
        ->required()
        ->check(checked([](const std::string& v) { return parse_seed_range(v).has_value(); },
                        "the seeds must be a range A..B of seeds with A <= B, or one seed"));
    add_frames_option(*sweep, SWEEP.frames, "N: the frames of each run");
    add_scenario_lists(*sweep, SWEEP.scenario);
    add_number_option(*sweep, "--jobs", SWEEP.jobs, 1, MAX_WORKERS,
                      "J: worker processes (default: the CPUs this process may run on)")
        ->type_name("J");
    add_csv_options(*sweep, SWEEP.csv);
    sweep->add_flag("--resume", SWEEP.resume,
                    "Continue an interrupted sweep in FILE, skipping the runs it holds");
    sweep
        ->add_option("--shard", SWEEP.shard,
                     "K/N: only the K-th of N parts of the runs, for flyswarm-lab join")
        ->type_name("K/N")
        ->check(checked([](const std::string& v) { return parse_shard(v).has_value(); },
                        "the shard must be K/N with 1 <= K <= N <= " + std::to_string(MAX_PARTS)));
    sweep->add_flag("--check", SWEEP.check,
                    "Check the options and say how many runs they make; run nothing, write "
                    "no file");
    return sweep;
}

int cmd_sweep() {
    // From here a signal only asks the sweep to stop: the finished rows are kept.
    poll_for_interrupt();
    if (!plan_sweep()) {
        usage_fail("sweep", "sweep: more than " + std::to_string(MAX_RUNS) + " runs");
    }
    if (SWEEP.resume && SWEEP.csv == "-") {
        usage_fail("sweep", "sweep: --resume needs a file, not standard output");
    }
    if (SWEEP.check) {
        const std::uint64_t runs = PLAN.span.end - PLAN.span.first;
        if (PLAN.part) {
            std::printf("%llu of %llu runs (part %s)\n", static_cast<unsigned long long>(runs),
                        static_cast<unsigned long long>(PLAN.runs), SWEEP.shard.c_str());
        } else {
            std::printf("%llu runs\n", static_cast<unsigned long long>(runs));
        }
        if (std::fflush(stdout) != 0) {
            cannot_write("-", std::strerror(errno));
        }
        return LAB_OK;
    }
    const int jobs = SWEEP.jobs != 0 ? SWEEP.jobs : default_workers();
    ENDS = CSV.crlf ? line_end::crlf : line_end::lf;

    const std::vector<std::string> stale = stale_temporaries(SWEEP.csv);
    earlier_rows earlier{{}, 0, ENDS, {}, {}};
    if (SWEEP.resume) {
        earlier = resume_rows(PLAN, SWEEP.csv, stale, ENDS);
        ENDS = earlier.ends;
        // The rows still to come, the workers' included, end as the file's do.
        CSV.crlf = ENDS == line_end::crlf;
        check_kept_values(earlier);
    }
    output_file out = open_output(SWEEP.csv, true);
    write_text(out, header_line());
    if (earlier.rows > 0) {
        const std::size_t header_end = earlier.text.find('\n') + 1;
        write_text(out, std::string_view(earlier.text).substr(header_end));
    }
    const std::uint64_t done = earlier.rows;

    const std::uint64_t runs = PLAN.span.end - PLAN.span.first;
    progress bar = progress_start("runs", runs - done);
    std::uint64_t written = done;
    const work_outcome outcome = run_workers(
        jobs, PLAN.span.first + done, PLAN.span.end, compute_run,
        [&](std::uint64_t, std::string_view row) {
            write_text(out, row);
            ++written;
        },
        [&](std::uint64_t finished) { progress_update(bar, finished); });
    progress_end(bar);
    if (outcome.end == work_end::done && PLAN.part) {
        write_text(out, part_text());
    }
    commit_output(out, false);
    // What a killed sweep left of this file is in it now, or replaced by it.
    for (const std::string& path : SWEEP.resume ? earlier.used_temporaries : sweeps_among(stale)) {
        unlink(path.c_str());
    }
    const std::string counts = std::to_string(written) + " of " + std::to_string(runs) + " runs";
    const std::string resume = SWEEP.csv == "-"
                                   ? std::string(" were written")
                                   : " are in " + SWEEP.csv + "; --resume continues it";
    if (outcome.end == work_end::failed) {
        std::fprintf(stderr, "flyswarm-lab: %s; %s%s\n", outcome.failure.c_str(), counts.c_str(),
                     resume.c_str());
        return LAB_FAILED;
    }
    if (outcome.end == work_end::interrupted) {
        std::fprintf(stderr, "flyswarm-lab: sweep interrupted after %s%s\n", counts.c_str(),
                     SWEEP.csv == "-" ? "" : "; --resume continues it");
        return LAB_INTERRUPTED;
    }
    return LAB_OK;
}

} // namespace flyswarm
