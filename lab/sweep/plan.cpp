// SPDX-License-Identifier: MIT
#include "lab/sweep/plan.hpp"

#include "lab/run/frame_limit.hpp"
#include "lab/run/run.hpp"
#include "lab/words/options.hpp"

#include <utility>

namespace flyswarm {

// Splits at the first "..". A text without one is read as a single seed, so "7" gives {7, 7} and
// "3..9" gives {3, 9}. A reversed range such as "9..3" is refused, which keeps last - first in
// make_plan from wrapping around.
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

// Works in dependency order: the counts, then the runs, then the span and part that are derived
// from the runs. options_text is called on the half-built plan, so the seeds, frames and lists
// must be copied in before it.
std::optional<sweep_plan> make_plan(const seed_range& range, std::uint64_t frames,
                                    const scenario_lists& lists, std::string_view shard) {
    sweep_plan plan;
    plan.first_seed = range.first;
    plan.last_seed = range.last;
    plan.frames = frames;
    plan.hunger = lists.hunger;
    plan.fear = lists.fear;
    plan.flies = lists.flies;
    plan.start = lists.start;
    plan.dung = lists.dung;
    plan.eater = lists.eater;
    // Counted with care: a seed range may be nearly 2^64 wide.
    if (range.last - range.first >= MAX_RUNS) {
        return std::nullopt;
    }
    // The check above also keeps this + 1 from overflowing: the range 0 to 2^64 - 1 would
    // otherwise count as 0 seeds.
    plan.seeds = range.last - range.first + 1;
    plan.combinations = 1;
    // An empty list counts as one choice, the drawn value, so combinations stays at least 1 and
    // can be divided by. Two hunger values and three eater points with the other lists empty give
    // 2 * 3 = 6.
    for (const std::size_t size : {plan.hunger.size(), plan.fear.size(), plan.flies.size(),
                                   plan.start.size(), plan.dung.size(), plan.eater.size()}) {
        if (size > 0) {
            plan.combinations *= size;
            // Tested inside the loop, so that the product is back within MAX_RUNS before the next
            // factor is multiplied in.
            if (plan.combinations > MAX_RUNS) {
                return std::nullopt;
            }
        }
    }
    plan.runs = plan.seeds * plan.combinations;
    // Dividing back shows whether the product wrapped: 10^12 seeds times 10^12 combinations is far
    // past 2^64, and the wrapped value alone might look small enough.
    if (plan.runs / plan.combinations != plan.seeds || plan.runs > MAX_RUNS) {
        return std::nullopt;
    }
    plan.span = {0, plan.runs};
    if (!shard.empty()) {
        plan.part = parse_shard(shard);
        if (!plan.part) {
            return std::nullopt;
        }
        // parse_shard leaves runs at 0 and part_span multiplies by it, so it is set before the
        // span is taken. With 10 runs, part 2/3 goes from 10 * 1 / 3 = 3 to 10 * 2 / 3 = 6: runs
        // 3, 4 and 5.
        plan.part->runs = plan.runs;
        plan.part->options = options_text(plan);
        plan.span = part_span(*plan.part);
    }
    return plan;
}

// plan_of_part compares this text character by character with a part line's options, so a change
// of order or spacing here makes part lines already written unreadable. The shard is left out: the
// parts of one sweep share the same options.
std::string options_text(const sweep_plan& plan) {
    std::string text = "--seeds " + std::to_string(plan.first_seed) + ".." +
                       std::to_string(plan.last_seed) + " --frames " + std::to_string(plan.frames);
    const auto tenths = [&text](const char* name, const std::vector<int>& list) {
        // The values 3 and 5 for hunger become " --hunger 0.3,0.5"; an empty list writes nothing.
        for (std::size_t i = 0; i < list.size(); ++i) {
            text += (i == 0 ? std::string(" ") + name + " 0." : std::string(",0."));
            text += std::to_string(list[i]);
        }
    };
    tenths("--hunger", plan.hunger);
    tenths("--fear", plan.fear);
    for (std::size_t i = 0; i < plan.flies.size(); ++i) {
        text += (i == 0 ? " --flies " : ",") + std::to_string(plan.flies[i]);
    }
    // A point contains a comma itself, so the option is repeated for each point, as in "--start
    // 1,2 --start 3,4". The pairs hold pointers to spare copying the vectors.
    for (const auto& [name, points] :
         {std::pair{"--start", &plan.start}, std::pair{"--dung", &plan.dung},
          std::pair{"--eater", &plan.eater}}) {
        for (const scenario_point& point : *points) {
            text += std::string(" ") + name + " " + std::to_string(point.x) + "," +
                    std::to_string(point.y);
        }
    }
    return text;
}

// Reads the options as name and value pairs, builds the plan through make_plan, and accepts it
// only if the options come out of it unchanged.
std::optional<sweep_plan> plan_of_part(const sweep_part& part) {
    std::optional<seed_range> seeds;
    std::optional<std::uint64_t> frames;
    scenario_lists lists;
    std::string_view text = part.options;
    while (!text.empty()) {
        const std::size_t space = text.find(' ');
        const std::size_t value_end =
            space == std::string_view::npos ? std::string_view::npos : text.find(' ', space + 1);
        if (space == std::string_view::npos) {
            return std::nullopt;
        }
        const std::string_view name = text.substr(0, space);
        // For the last pair value_end is npos, and substr cuts the oversized length at the end of
        // the text.
        const std::string_view value = text.substr(space + 1, value_end - (space + 1));
        text =
            value_end == std::string_view::npos ? std::string_view{} : text.substr(value_end + 1);
        std::vector<scenario_point>* points = name == "--start"   ? &lists.start
                                              : name == "--dung"  ? &lists.dung
                                              : name == "--eater" ? &lists.eater
                                                                  : nullptr;
        if (name == "--seeds") {
            seeds = parse_seed_range(value);
        } else if (name == "--frames") {
            frames = parse_seed(value);
        } else if (name == "--hunger") {
            // A repeated list option replaces the earlier list, while points are appended. The
            // comparison at the end refuses the repeat, since only the last list is written back.
            lists.hunger = parse_tenths(value);
        } else if (name == "--fear") {
            lists.fear = parse_tenths(value);
        } else if (name == "--flies") {
            lists.flies = parse_flies(value);
        } else if (points != nullptr) {
            const std::optional<scenario_point> point = parse_point(value);
            if (!point) {
                return std::nullopt;
            }
            points->push_back(*point);
        } else {
            return std::nullopt;
        }
    }
    if (!seeds || !frames || *frames > MAX_FRAMES) {
        return std::nullopt;
    }
    // The shard text is never empty here, so a plan that comes back has its part set and
    // plan->part can be dereferenced below.
    std::optional<sweep_plan> plan =
        make_plan(*seeds, *frames, lists, std::to_string(part.k) + "/" + std::to_string(part.n));
    // Written back exactly as read: nothing was dropped, doubled or typed otherwise.
    if (!plan || plan->runs != part.runs || plan->part->options != part.options) {
        return std::nullopt;
    }
    return plan;
}

// Takes the combination apart like a number with one digit per non-empty list. With flies {10, 20}
// and three eater points, combination 4 picks eater 4 % 3 = 1, then flies (4 / 3) % 2 = 1, which
// is 20. Empty lists are skipped, as their size would be a divisor of zero.
scenario_choice choice_of(const sweep_plan& plan, std::uint64_t combination) {
    scenario_choice choice;
    auto pick = [&combination](const auto& list) {
        const std::size_t size = list.size();
        const std::size_t at = static_cast<std::size_t>(combination % size);
        combination /= size;
        return list[at];
    };
    // The last list changes fastest, so it is taken first.
    if (!plan.eater.empty()) {
        choice.eater = pick(plan.eater);
    }
    if (!plan.dung.empty()) {
        choice.dung = pick(plan.dung);
    }
    if (!plan.start.empty()) {
        choice.start = pick(plan.start);
    }
    if (!plan.flies.empty()) {
        choice.flies = pick(plan.flies);
    }
    if (!plan.fear.empty()) {
        choice.fear_tenths = pick(plan.fear);
    }
    if (!plan.hunger.empty()) {
        choice.hunger_tenths = pick(plan.hunger);
    }
    return choice;
}

// With first_seed 5 and 6 combinations, index 10 is seed 5 + 10 / 6 = 6 with combination 10 % 6 =
// 4. The index counts from the start of the whole sweep, not of a shard's span.
std::uint64_t begin_row(const sweep_plan& plan, std::uint64_t index, csv_row& row) {
    const std::uint64_t seed = plan.first_seed + index / plan.combinations;
    const scenario_choice choice = choice_of(plan, index % plan.combinations);
    // The draw comes before the choice, so that the chosen values replace the drawn ones.
    draw_scenario(seed);
    apply_choice(choice);
    csv_clear(row);
    csv_run_fields(row, seed, plan.frames, choice);
    return seed;
}

// Goes through begin_row, so an identity is formed by the same code as a row's leading fields. It
// therefore draws the scenario too.
std::string run_identity_of(const sweep_plan& plan, std::uint64_t index) {
    csv_row key;
    begin_row(plan, index, key);
    return std::string(key.text, key.size);
}

std::vector<std::string_view> sweep_columns() {
    std::vector<std::string_view> columns(std::begin(RUN_COLUMNS), std::end(RUN_COLUMNS));
    columns.insert(columns.end(), std::begin(RESULT_COLUMNS), std::end(RESULT_COLUMNS));
    return columns;
}

// read_resumed compares a file's first line with the names of sweep_columns joined by commas, so
// both must keep the same names in the same order.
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

} // namespace flyswarm
