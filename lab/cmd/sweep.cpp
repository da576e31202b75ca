// SPDX-License-Identifier: MIT
// flyswarm-lab sweep: many headless runs, every combination of the chosen values for every seed
// of a range, one CSV row per run, computed by worker processes and written in run order. An
// interrupted sweep keeps its finished rows; --resume continues it.
#include "lab/commands.hpp"
#include "lab/out/output_file.hpp"
#include "lab/out/progress.hpp"
#include "lab/run/csv_row.hpp"
#include "lab/run/run.hpp"
#include "lab/run/scenario_values.hpp"
#include "lab/run/walk_stats.hpp"
#include "lab/signals.hpp"
#include "lab/sweep/part.hpp"
#include "lab/sweep/resume.hpp"
#include "lab/sweep/workers.hpp"
#include "lab/words/options.hpp"
#include "lab/words/run_columns.hpp"
#include "lab/words/sampling_options.hpp"
#include "lab/words/scenario_options.hpp"
#include "lab/words/usage.hpp"
#include "model/model.hpp"

#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace flyswarm {

namespace {

// After the run's own columns.
constexpr const char* RESULT_COLUMNS[] = {"half_reached", "most_reached", "final_mean_dung"};
// seed ... overridden name the run; the rest are its results.
constexpr std::size_t IDENTIFYING = std::size(RUN_COLUMNS);

struct sweep_options {
    std::string seeds;
    std::int64_t frames = 0;
    scenario_lists scenario;
    int jobs = 0;
    std::string csv;
    bool resume = false;
    std::string shard; // K/N; empty for the whole sweep
};

sweep_options SWEEP;

// The sweep laid out: run i is seed first_seed + i / combinations, with the combination
// i % combinations, the last list changing fastest.
struct sweep_plan {
    std::uint64_t first_seed;
    std::uint64_t seeds;
    std::uint64_t frames;
    std::vector<int> hunger, fear, flies; // empty: the drawn value
    std::vector<scenario_point> start, dung, eater;
    std::uint64_t combinations;
    std::uint64_t runs;
    std::optional<sweep_part> part; // only these runs, when --shard is given
    run_span span;                  // the runs this sweep computes
};

sweep_plan PLAN;

seeded_run RUN;

struct seed_range {
    std::uint64_t first, last;
};

// A..B, or one seed S for S..S.
std::optional<seed_range> parse_seed_range(std::string_view text) {
    const std::size_t dots = text.find("..");
    if (dots == std::string_view::npos) {
        const auto seed = parse_seed(text);
        return seed ? std::optional<seed_range>(seed_range{*seed, *seed}) : std::nullopt;
    }
    const auto first = parse_seed(text.substr(0, dots));
    const auto last = parse_seed(text.substr(dots + 2));
    if (!first || !last || *first > *last) {
        return std::nullopt;
    }
    return seed_range{*first, *last};
}

// The chosen values of one run, and which of its lists they came from.
scenario_choice choice_of(std::uint64_t combination) {
    scenario_choice choice;
    auto pick = [&combination](const auto& list) {
        const std::size_t size = list.size();
        const std::size_t at = static_cast<std::size_t>(combination % size);
        combination /= size;
        return list[at];
    };
    // The last list changes fastest, so it is taken first.
    if (!PLAN.eater.empty()) {
        choice.eater = pick(PLAN.eater);
    }
    if (!PLAN.dung.empty()) {
        choice.dung = pick(PLAN.dung);
    }
    if (!PLAN.start.empty()) {
        choice.start = pick(PLAN.start);
    }
    if (!PLAN.flies.empty()) {
        choice.flies = pick(PLAN.flies);
    }
    if (!PLAN.fear.empty()) {
        choice.fear_tenths = pick(PLAN.fear);
    }
    if (!PLAN.hunger.empty()) {
        choice.hunger_tenths = pick(PLAN.hunger);
    }
    return choice;
}

// Draws run i's scenario, puts the chosen values in place and writes the row's fields up to
// `overridden`: what identifies the run. Its seed.
std::uint64_t begin_row(std::uint64_t index, csv_row& row) {
    const std::uint64_t seed = PLAN.first_seed + index / PLAN.combinations;
    const scenario_choice choice = choice_of(index % PLAN.combinations);
    draw_scenario(seed);
    apply_choice(choice);
    csv_clear(row);
    csv_run_fields(row, seed, PLAN.frames, choice);
    return seed;
}

// Runs in a worker: the whole row of run i.
std::size_t compute_run(std::uint64_t index, char* text) {
    csv_row row;
    const std::uint64_t seed = begin_row(index, row);
    begin_run(RUN, seed);
    const int number = PIXNUMBER;
    std::int64_t half = -1, most = -1;
    sample(RUN, PLAN.frames, 1, [&](seeded_run& run) {
        const auto frame = static_cast<std::int64_t>(run.frame);
        if (half < 0 && 2 * run.walk.reached >= number) {
            half = frame;
        }
        if (most < 0 && 10 * run.walk.reached >= 9 * number) {
            most = frame;
        }
    });
    for (const std::int64_t first : {half, most}) {
        if (first < 0) {
            csv_empty(row);
        } else {
            csv_integer(row, first);
        }
    }
    csv_distance(row, walk_measure(RUN.walk).mean_dung);
    csv_end(row);
    std::memcpy(text, row.text, row.size);
    return row.size;
}

// The options that make the sweep, written back in one form whatever way they were typed: what
// the part line of a shard names.
std::string options_text(const seed_range& range) {
    std::string text = "--seeds " + std::to_string(range.first) + ".." +
                       std::to_string(range.last) + " --frames " + std::to_string(PLAN.frames);
    const auto tenths = [&text](const char* name, const std::vector<int>& list) {
        for (std::size_t i = 0; i < list.size(); ++i) {
            text += (i == 0 ? std::string(" ") + name + " 0." : std::string(",0."));
            text += std::to_string(list[i]);
        }
    };
    tenths("--hunger", PLAN.hunger);
    tenths("--fear", PLAN.fear);
    for (std::size_t i = 0; i < PLAN.flies.size(); ++i) {
        text += (i == 0 ? " --flies " : ",") + std::to_string(PLAN.flies[i]);
    }
    for (const auto& [name, points] :
         {std::pair{"--start", &PLAN.start}, std::pair{"--dung", &PLAN.dung},
          std::pair{"--eater", &PLAN.eater}}) {
        for (const scenario_point& point : *points) {
            text += std::string(" ") + name + " " + std::to_string(point.x) + "," +
                    std::to_string(point.y);
        }
    }
    return text;
}

bool plan_sweep() {
    const seed_range range = *parse_seed_range(SWEEP.seeds);
    PLAN.first_seed = range.first;
    PLAN.frames = static_cast<std::uint64_t>(SWEEP.frames);
    PLAN.hunger = SWEEP.scenario.hunger;
    PLAN.fear = SWEEP.scenario.fear;
    PLAN.flies = SWEEP.scenario.flies;
    PLAN.start = SWEEP.scenario.start;
    PLAN.dung = SWEEP.scenario.dung;
    PLAN.eater = SWEEP.scenario.eater;
    // Counted with care: a seed range may be nearly 2^64 wide.
    if (range.last - range.first >= MAX_RUNS) {
        return false;
    }
    PLAN.seeds = range.last - range.first + 1;
    PLAN.combinations = 1;
    for (const std::size_t size : {PLAN.hunger.size(), PLAN.fear.size(), PLAN.flies.size(),
                                   PLAN.start.size(), PLAN.dung.size(), PLAN.eater.size()}) {
        if (size > 0) {
            PLAN.combinations *= size;
            if (PLAN.combinations > MAX_RUNS) {
                return false;
            }
        }
    }
    PLAN.runs = PLAN.seeds * PLAN.combinations;
    if (PLAN.runs / PLAN.combinations != PLAN.seeds || PLAN.runs > MAX_RUNS) {
        return false;
    }
    PLAN.span = {0, PLAN.runs};
    PLAN.part.reset();
    if (!SWEEP.shard.empty()) {
        PLAN.part = parse_shard(SWEEP.shard);
        PLAN.part->runs = PLAN.runs;
        PLAN.part->options = options_text(range);
        PLAN.span = part_span(*PLAN.part);
    }
    return true;
}

std::string header_line() {
    csv_row row;
    csv_clear(row);
    csv_run_header(row);
    for (const char* name : RESULT_COLUMNS) {
        csv_text(row, name);
    }
    csv_end(row);
    return std::string(row.text, row.size);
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

std::optional<std::string> read_whole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        return std::nullopt;
    }
    return text;
}

resumed_sweep check_earlier(std::string_view text) {
    std::vector<std::string_view> columns(std::begin(RUN_COLUMNS), std::end(RUN_COLUMNS));
    columns.insert(columns.end(), std::begin(RESULT_COLUMNS), std::end(RESULT_COLUMNS));
    // A finished shard ends with its part line, which is written again at the end.
    if (PLAN.part) {
        const std::string line = part_line(*PLAN.part);
        for (const std::string_view end : {"\r\n", "\n"}) {
            const std::string last = "\n" + line + std::string(end);
            if (text.size() >= last.size() && text.substr(text.size() - last.size()) == last) {
                text.remove_suffix(last.size() - 1);
                break;
            }
        }
    }
    return read_resumed(text, columns, IDENTIFYING, PLAN.span.end - PLAN.span.first, PLAN.frames,
                        [](std::uint64_t index) {
                            csv_row key;
                            begin_row(PLAN.span.first + index, key);
                            return std::string(key.text, key.size);
                        });
}

// What an earlier, interrupted run of the same sweep left: the file itself, or the temporary
// file of a sweep that was killed before it could rename it (the longer of them). Each row must
// be the run that comes next, whole; a last line without its line end is run again.
struct earlier_rows {
    std::string text; // the header and the rows to keep
    std::uint64_t rows;
    std::vector<std::string> used_temporaries; // superseded once the new file is in place
};

earlier_rows resume_rows(const std::vector<std::string>& stale) {
    earlier_rows best{{}, 0, {}};
    line_end ends = ENDS;
    struct stat existing {};
    if (stat(SWEEP.csv.c_str(), &existing) == 0) {
        // A pipe or a device holds no earlier sweep, and reading one could wait for ever.
        if (!S_ISREG(existing.st_mode)) {
            lab_fail(LAB_USAGE, "--resume: " + SWEEP.csv + " is not a regular file");
        }
        const std::optional<std::string> text = read_whole(SWEEP.csv);
        if (!text) {
            lab_fail(LAB_USAGE, "--resume: cannot read " + SWEEP.csv);
        }
        const resumed_sweep earlier = check_earlier(*text);
        if (!earlier.error.empty()) {
            lab_fail(LAB_USAGE, "--resume: " + SWEEP.csv + ": " + earlier.error);
        }
        best.text = text->substr(0, earlier.bytes);
        best.rows = earlier.rows;
        ends = earlier.ends;
    }
    // A killed sweep's temporary file that is not this sweep's is left alone.
    for (const std::string& path : stale) {
        const std::optional<std::string> text = read_whole(path);
        if (!text) {
            continue;
        }
        const resumed_sweep earlier = check_earlier(*text);
        if (!earlier.error.empty() || earlier.bytes == 0) {
            continue;
        }
        best.used_temporaries.push_back(path);
        if (earlier.rows > best.rows) {
            best.text = text->substr(0, earlier.bytes);
            best.rows = earlier.rows;
            ends = earlier.ends;
        }
    }
    ENDS = ends;
    // The rows still to come, the workers' included, end as the file's do.
    CSV.crlf = ends == line_end::crlf;
    return best;
}

// The killed sweeps' temporary files of this target that a fresh sweep replaces: those that
// hold a sweep's header.
std::vector<std::string> sweeps_among(const std::vector<std::string>& stale) {
    std::vector<std::string> sweeps;
    const std::string line = header_line();
    const std::string bare = line.substr(0, line.find_first_of("\r\n"));
    const std::string header = bare + "\r\n", lf_header = bare + "\n";
    for (const std::string& path : stale) {
        std::ifstream in(path, std::ios::binary);
        std::string first(header.size(), '\0');
        in.read(first.data(), static_cast<std::streamsize>(first.size()));
        first.resize(static_cast<std::size_t>(in.gcount()));
        if (first == header || first.compare(0, lf_header.size(), lf_header) == 0) {
            sweeps.push_back(path);
        }
    }
    return sweeps;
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
    const int jobs = SWEEP.jobs != 0 ? SWEEP.jobs : default_workers();
    ENDS = CSV.crlf ? line_end::crlf : line_end::lf;

    const std::vector<std::string> stale = stale_temporaries(SWEEP.csv);
    earlier_rows earlier{{}, 0, {}};
    if (SWEEP.resume) {
        earlier = resume_rows(stale);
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
    commit_output(out);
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
