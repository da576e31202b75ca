// SPDX-License-Identifier: MIT
// flyswarm-lab sweep: many headless runs, every combination of the chosen values for every seed
// of a range, one CSV row per run, computed by worker processes and written in run order. An
// interrupted sweep keeps its finished rows; --resume continues it.
#include "lab/commands.hpp"
#include "lab/csv_row.hpp"
#include "lab/options.hpp"
#include "lab/output_file.hpp"
#include "lab/progress.hpp"
#include "lab/run.hpp"
#include "lab/scenario_values.hpp"
#include "lab/signals.hpp"
#include "lab/sweep_part.hpp"
#include "lab/walk_stats.hpp"
#include "lab/workers.hpp"
#include "model/model.hpp"

#include <CLI/CLI.hpp>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace flyswarm {

namespace {

// Lays a sweep out as numbered runs, has worker processes compute them and writes one row for
// each. declare_sweep binds the options to SWEEP; cmd_sweep then has plan_sweep turn them into
// PLAN, which must be complete before run_workers, since compute_run reads it. A run's index alone
// decides its seed and its chosen values, so a shard is a span of indexes and a resumed sweep goes
// on at the first index the file lacks. begin_row writes the identifying fields both for new rows
// and for the check of old ones, which keeps the two comparable.
constexpr std::uint64_t MAX_RUNS = 1'000'000'000'000;

// The order must match the fields as written: begin_row writes the first thirteen, up to
// overridden, and compute_run the last three. resume_rows compares this header too, so a changed
// column makes earlier files refused.
constexpr const char* COLUMNS[] = {"seed",       "frames",       "start_x",      "start_y",
                                   "dung_x",     "dung_y",       "eater_x",      "eater_y",
                                   "flies",      "smell",        "hunger",       "fear",
                                   "overridden", "half_reached", "most_reached", "final_mean_dung"};

// The options as typed. The checks in declare_sweep have accepted each text before plan_sweep
// parses it again.
struct sweep_options {
    std::string seeds;
    std::int64_t frames = 0;
    std::string hunger, fear, flies;
    // One text for each time the option is given.
    std::vector<std::string> start, dung, eater;
    // 0 means not given, which cmd_sweep replaces by the number of cores; the option itself
    // accepts no 0.
    int jobs = 0;
    std::string csv;
    bool resume = false;
    std::string shard; // K/N; empty for the whole sweep
};

// The parser keeps references to these members, so they must outlive declare_sweep.
sweep_options SWEEP;

// The sweep laid out: run i is seed first_seed + i / combinations, with the combination
// i % combinations, the last list changing fastest.
struct sweep_plan {
    std::uint64_t first_seed;
    std::uint64_t seeds;
    std::uint64_t frames;
    std::vector<int> hunger, fear, flies; // empty: the drawn value
    std::vector<scenario_point> start, dung, eater;
    // The product of the sizes of the lists that are not empty. It is 1 when nothing is chosen, so
    // dividing a run's index by it is defined.
    std::uint64_t combinations;
    std::uint64_t runs;
    std::optional<sweep_part> part; // only these runs, when --shard is given
    run_span span;                  // the runs this sweep computes
};

// Written by plan_sweep alone. choice_of, begin_row and compute_run read it, so none of them may
// be called earlier.
sweep_plan PLAN;

// Used again for each run that a process computes; walk_start clears it, so no arrival carries
// over from the run before.
walk_tracker WALK;

struct seed_range {
    std::uint64_t first, last;
};

std::optional<seed_range> parse_seed_range(std::string_view text) {
    const std::size_t dots = text.find("..");
    if (dots == std::string_view::npos) {
        return std::nullopt;
    }
    const auto first = parse_seed(text.substr(0, dots));
    const auto last = parse_seed(text.substr(dots + 2));
    // Equal ends are a range of one seed. With the order checked here, last - first in plan_sweep
    // cannot wrap.
    if (!first || !last || *first > *last) {
        return std::nullopt;
    }
    return seed_range{*first, *last};
}

// Wraps a yes-or-no test as a CLI11 validator, for which an empty string means accepted and any
// other is the error shown. The message is captured by value because the validator is used long
// after this call returns.
CLI::Validator checked(bool (*valid)(const std::string&), std::string message) {
    return CLI::Validator(
        [valid, message](std::string& value) -> std::string {
            return valid(value) ? std::string{} : message + ", not '" + value + "'";
        },
        "");
}

// The chosen values of one run, and which of its lists they came from.
scenario_choice choice_of(std::uint64_t combination) {
    scenario_choice choice;
    // Takes one digit of the combination, with the list's size as its base, and leaves the rest
    // for the next list. With 2 hungers and 3 dungs, combination 4 takes dung 4 % 3 = 1 and then
    // hunger 4 / 3 = 1, the second of each. An empty list would divide by zero, so each call is
    // guarded. The order of the calls defines the numbering of the runs: changing it would make
    // old files and shards disagree with new ones.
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

// Joins the names by single blanks in a fixed order, empty when every value is drawn. The text is
// part of what --resume compares, so its order and spelling matter.
std::string overridden_names(const scenario_choice& choice) {
    std::string names;
    const auto add = [&names](bool chosen, const char* name) {
        if (chosen) {
            names += names.empty() ? "" : " ";
            names += name;
        }
    };
    add(choice.start.has_value(), "start");
    add(choice.dung.has_value(), "dung");
    add(choice.eater.has_value(), "eater");
    add(choice.flies.has_value(), "flies");
    add(choice.hunger_tenths.has_value(), "hunger");
    add(choice.fear_tenths.has_value(), "fear");
    return names;
}

void tenth_field(csv_row& row, double value) {
    // Rounded and not cut off, because a tenth is not exact in binary and the product may fall
    // just below its digit. There is room for one digit: ten tenths would come out as ':'.
    const char text[3] = {'0', '.', static_cast<char>('0' + std::lround(value * 10.0))};
    csv_text(row, std::string_view(text, 3));
}

// Draws run i's scenario, puts the chosen values in place and writes the row's fields up to
// `overridden`: what identifies the run.
void begin_row(std::uint64_t index, csv_row& row) {
    // With 6 combinations and first seed 10, run 13 has seed 10 + 13 / 6 = 12 and combination 13 %
    // 6 = 1.
    const std::uint64_t seed = PLAN.first_seed + index / PLAN.combinations;
    const scenario_choice choice = choice_of(index % PLAN.combinations);
    // The draw comes first, since it would overwrite the chosen values.
    draw_scenario(seed);
    apply_choice(choice);
    csv_clear(row);
    csv_unsigned(row, seed);
    csv_unsigned(row, PLAN.frames);
    // Read back from the model after the choices are in place, so the row tells the values the run
    // uses, drawn or chosen.
    for (const int value : {BEGINX, BEGINY, SHITX, SHITY, ENEMYX, ENEMYY, PIXNUMBER, SENS}) {
        csv_integer(row, value);
    }
    tenth_field(row, HUNGRY);
    tenth_field(row, FEAR);
    csv_text(row, overridden_names(choice));
}

// Runs in a worker: the whole row of run i.
std::size_t compute_run(std::uint64_t index, char* text) {
    csv_row row;
    begin_row(index, row);
    // The set-up has to follow begin_row, which draws the scenario and puts the chosen values in
    // place.
    begin_run();
    walk_start(WALK);
    const int number = PIXNUMBER;
    // -1 means not reached yet, as 0 is a real answer: the flies may be there at the set-up. A
    // value still -1 at the end becomes an empty field.
    std::int64_t half = -1, most = -1;
    for (std::uint64_t frame = 0;; ++frame) {
        // Multiplied rather than divided, so an odd number is not rounded down: of 5 flies 3 are
        // needed, as 2 * 2 = 4 falls short.
        if (half < 0 && 2 * WALK.reached >= number) {
            half = static_cast<std::int64_t>(frame);
        }
        // At least nine tenths: of 15 flies 14 are needed, as 10 * 13 = 130 is below 135.
        if (most < 0 && 10 * WALK.reached >= 9 * number) {
            most = static_cast<std::int64_t>(frame);
        }
        // The end is tested after the counts and before the next frame, so frame 0 and the last
        // frame are both looked at, and a sweep of 0 frames still gives full rows.
        if (frame == PLAN.frames) {
            break;
        }
        run_frames(1);
        walk_frame(WALK);
    }
    for (const std::int64_t first : {half, most}) {
        if (first < 0) {
            csv_empty(row);
        } else {
            csv_integer(row, first);
        }
    }
    csv_distance(row, walk_measure(WALK).mean_dung);
    csv_end(row);
    // No terminator is copied; the returned size tells where the row ends.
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
            // Written from the parsed tenths, so ".5" and "0.50" both become 0.5. The list 1, 5
            // gives " --hunger 0.1,0.5".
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
        // The option's name is repeated for each point, because the comma already parts X from Y.
        for (const scenario_point& point : *points) {
            text += std::string(" ") + name + " " + std::to_string(point.x) + "," +
                    std::to_string(point.y);
        }
    }
    return text;
}

// Fills PLAN from SWEEP and returns false when the sweep has more than MAX_RUNS runs; PLAN is then
// only partly filled and must not be used. The parsers' results are dereferenced without a test,
// which holds only for texts that passed the option checks.
bool plan_sweep() {
    const seed_range range = *parse_seed_range(SWEEP.seeds);
    PLAN.first_seed = range.first;
    PLAN.frames = static_cast<std::uint64_t>(SWEEP.frames);
    PLAN.hunger = SWEEP.hunger.empty() ? std::vector<int>{} : parse_tenths(SWEEP.hunger);
    PLAN.fear = SWEEP.fear.empty() ? std::vector<int>{} : parse_tenths(SWEEP.fear);
    PLAN.flies = SWEEP.flies.empty() ? std::vector<int>{} : parse_flies(SWEEP.flies);
    for (const auto& [texts, points] :
         {std::pair{&SWEEP.start, &PLAN.start}, std::pair{&SWEEP.dung, &PLAN.dung},
          std::pair{&SWEEP.eater, &PLAN.eater}}) {
        // Emptied first, because the points are appended and would otherwise pile up on a second
        // call.
        points->clear();
        for (const std::string& text : *texts) {
            points->push_back(*parse_point(text));
        }
    }
    // Counted with care: a seed range may be nearly 2^64 wide.
    if (range.last - range.first >= MAX_RUNS) {
        return false;
    }
    PLAN.seeds = range.last - range.first + 1;
    PLAN.combinations = 1;
    for (const std::size_t size : {PLAN.hunger.size(), PLAN.fear.size(), PLAN.flies.size(),
                                   PLAN.start.size(), PLAN.dung.size(), PLAN.eater.size()}) {
        // An empty list means the drawn value and counts as one choice; multiplying by its size
        // would make the whole sweep empty.
        if (size > 0) {
            PLAN.combinations *= size;
            // Tested after each factor, so the product is within MAX_RUNS whenever the next size
            // multiplies it.
            if (PLAN.combinations > MAX_RUNS) {
                return false;
            }
        }
    }
    PLAN.runs = PLAN.seeds * PLAN.combinations;
    // Both factors may be near 10^12, and their product can pass 2^64. Dividing back shows a
    // product that wrapped, which might otherwise look small enough.
    if (PLAN.runs / PLAN.combinations != PLAN.seeds || PLAN.runs > MAX_RUNS) {
        return false;
    }
    // The end is exclusive: the runs are 0 to runs - 1.
    PLAN.span = {0, PLAN.runs};
    PLAN.part.reset();
    if (!SWEEP.shard.empty()) {
        PLAN.part = parse_shard(SWEEP.shard);
        // The shard's text gives only K and N, so the number of runs and the options are added
        // before part_span is asked for the span.
        PLAN.part->runs = PLAN.runs;
        PLAN.part->options = options_text(range);
        PLAN.span = part_span(*PLAN.part);
    }
    return true;
}

// Built with the same csv functions as the rows. It is both written to the output and compared
// with the first line of a file to resume.
std::string header_line() {
    csv_row row;
    csv_clear(row);
    for (const char* name : COLUMNS) {
        csv_text(row, name);
    }
    csv_end(row);
    return std::string(row.text, row.size);
}

// The part line of a shard, ended like the header. It may be longer than a row can be.
std::string part_text() {
    const std::string header = header_line();
    // The place just after the last character that is no line end; from there the header's own
    // line end is taken over, whatever it consists of.
    const std::size_t end = header.find_last_not_of("\r\n") + 1;
    return part_line(*PLAN.part) + header.substr(end);
}

void write_text(output_file& out, std::string_view text) {
    // Flushed at each call, so a finished row does not wait in the stream's buffer and a full disk
    // shows at the row that met it.
    if (std::fwrite(text.data(), 1, text.size(), out.stream) != text.size() ||
        std::fflush(out.stream) != 0) {
        lab_fail(LAB_USAGE, "cannot write " +
                                (out.target == "-" ? std::string("standard output") : out.target) +
                                ": " + std::strerror(errno));
    }
}

// The rows of an earlier, interrupted run of the same sweep: each must be the run that comes
// next, with the same frames. A last line without its line end is left to be run again. Returns
// how many runs are done; the rows are copied to `out`.
std::uint64_t resume_rows(output_file& out) {
    // The old file is read while the new output is already open, so this relies on open_output
    // leaving the old one in place until commit_output.
    std::ifstream earlier(SWEEP.csv, std::ios::binary);
    if (!earlier) {
        // Only a file that is not there counts as nothing to resume. One that exists but cannot be
        // opened ends in an error, or its rows would be lost when the new file takes its place.
        if (access(SWEEP.csv.c_str(), F_OK) == 0) {
            lab_fail(LAB_USAGE, "--resume: cannot read " + SWEEP.csv);
        }
        return 0; // nothing to resume: the sweep starts from its first run
    }
    const std::string header = header_line();
    std::string line;
    std::uint64_t done = 0;
    bool first_line = true;
    while (std::getline(earlier, line)) {
        // getline sets eof here only when the input ended before a line end; a complete last line
        // is still handled.
        if (earlier.eof()) {
            break; // no line end: a line that was never finished
        }
        // getline drops the line end. It is put back so that the comparisons and the copy are byte
        // for byte.
        line += '\n';
        if (first_line) {
            if (line != header) {
                lab_fail(LAB_USAGE, "--resume: " + SWEEP.csv + " is not a sweep's CSV file");
            }
            first_line = false;
            continue;
        }
        // A finished shard's part line comes last, and is written again at the end.
        if (PLAN.part && line == part_text() && PLAN.span.first + done == PLAN.span.end &&
            earlier.peek() == std::char_traits<char>::eof()) {
            break;
        }
        csv_row key;
        // Beyond the span there is no run to compare with, and key stays unfilled; the condition
        // below tests the span first and so never reads it. begin_row draws the scenario again for
        // each old row but runs no frame.
        if (PLAN.span.first + done < PLAN.span.end) {
            begin_row(PLAN.span.first + done, key);
        }
        // The comma closes the last identifying field. Without it a key ending in "start" would
        // also match a row whose field reads "start dung".
        if (PLAN.span.first + done >= PLAN.span.end ||
            line.compare(0, key.size + 1, std::string(key.text, key.size) + ",") != 0) {
            lab_fail(LAB_USAGE, "--resume: row " + std::to_string(done + 1) + " of " + SWEEP.csv +
                                    " is not the next run of this sweep");
        }
        write_text(out, line);
        ++done;
    }
    if (first_line) {
        return 0;
    }
    return done;
}

} // namespace

CLI::App* declare_sweep(CLI::App& lab) {
    CLI::App* sweep = lab.add_subcommand(
        "sweep", "Run every combination of the chosen values for every seed of a range, in "
                 "worker processes; one CSV row per run");
    sweep->add_option("--seeds", SWEEP.seeds, "A..B: the seeds A to B, both included")
        ->type_name("A..B")
        ->required()
        ->check(checked([](const std::string& v) { return parse_seed_range(v).has_value(); },
                        "the seeds must be a range A..B of seeds with A <= B"));
    sweep->add_option("--frames", SWEEP.frames, "N: the frames of each run")
        ->type_name("N")
        ->required()
        ->check(CLI::Range(std::int64_t{0}, std::int64_t{1'000'000'000'000}));
    // The parsers of lists report a refusal as an empty list, so not empty means valid.
    const auto tenths = [](const std::string& v) { return !parse_tenths(v).empty(); };
    sweep->add_option("--hunger", SWEEP.hunger, "H,...: hungers 0.1 ... 0.9 in tenths")
        ->type_name("H,...")
        ->check(checked(tenths, "a hunger must be a tenth from 0.1 to 0.9"));
    sweep->add_option("--fear", SWEEP.fear, "F,...: fears 0.1 ... 0.9 in tenths")
        ->type_name("F,...")
        ->check(checked(tenths, "a fear must be a tenth from 0.1 to 0.9"));
    sweep->add_option("--flies", SWEEP.flies, "N,...: numbers of flies 1 ... 499")
        ->type_name("N,...")
        ->check(checked([](const std::string& v) { return !parse_flies(v).empty(); },
                        "a number of flies must be from 1 to 499"));
    const auto point = [](const std::string& v) { return parse_point(v).has_value(); };
    const std::string point_rule = "must be X,Y with x from 1 to 498 and y from 1 to 463";
    // An option bound to a vector would take the arguments that follow it as well. With extra
    // arguments off, each --start takes one point; --dung and --eater do the same.
    sweep
        ->add_option("--start", SWEEP.start,
                     "X,Y: the flies' start point; repeat the option for several")
        ->type_name("X,Y")
        ->allow_extra_args(false)
        ->check(checked(point, "the start point " + point_rule));
    sweep->add_option("--dung", SWEEP.dung, "X,Y: the dung; repeat the option for several")
        ->type_name("X,Y")
        ->allow_extra_args(false)
        ->check(checked(point, "the dung " + point_rule));
    sweep->add_option("--eater", SWEEP.eater, "X,Y: the fly-eater; repeat the option for several")
        ->type_name("X,Y")
        ->allow_extra_args(false)
        ->check(checked(point, "the fly-eater " + point_rule));
    sweep->add_option("--jobs", SWEEP.jobs, "J: worker processes (default: the number of cores)")
        ->type_name("J")
        ->check(CLI::Range(1, 1024));
    sweep->add_option("--csv", SWEEP.csv, "Write the rows to FILE; - for standard output")
        ->type_name("FILE")
        ->required();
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
        lab_fail(LAB_USAGE, "sweep: more than 1000000000000 runs");
    }
    // Rows sent to standard output cannot be read back.
    if (SWEEP.resume && SWEEP.csv == "-") {
        lab_fail(LAB_USAGE, "sweep: --resume needs a file, not standard output");
    }
    int jobs = SWEEP.jobs;
    if (jobs == 0) {
        const long cores = sysconf(_SC_NPROCESSORS_ONLN);
        // sysconf returns -1 when it cannot tell, and one worker is used then.
        jobs = cores > 0 ? static_cast<int>(cores) : 1;
    }

    output_file out = open_output(SWEEP.csv, true);
    // The header goes out before the old rows, since resume_rows checks the old header but copies
    // only the rows.
    write_text(out, header_line());
    const std::uint64_t done = SWEEP.resume ? resume_rows(out) : 0;

    const std::uint64_t runs = PLAN.span.end - PLAN.span.first;
    // Counts the runs still to do, while written below starts at done, so that the closing message
    // counts the resumed rows too.
    progress bar = progress_start("runs", runs - done);
    std::uint64_t written = done;
    // Starts at the first run the file lacks: a shard over runs 100 to 199 with 30 rows done goes
    // on at run 130.
    const work_end end = run_workers(
        jobs, PLAN.span.first + done, PLAN.span.end, compute_run,
        [&](std::uint64_t, std::string_view row) {
            write_text(out, row);
            ++written;
        },
        [&](std::uint64_t finished) { progress_update(bar, finished); });
    progress_end(bar);
    // Only a shard with all its rows gets the part line; an interrupted one ends after its last
    // row.
    if (end == work_end::done && PLAN.part) {
        write_text(out, part_text());
    }
    // Also done after an interruption: this puts the finished rows in place, where --resume looks
    // for them.
    commit_output(out);
    if (end == work_end::interrupted) {
        std::fprintf(stderr,
                     "flyswarm-lab: sweep interrupted after %llu of %llu runs; --resume "
                     "continues it\n",
                     static_cast<unsigned long long>(written),
                     static_cast<unsigned long long>(runs));
        return LAB_INTERRUPTED;
    }
    return LAB_OK;
}

} // namespace flyswarm
