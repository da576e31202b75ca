// SPDX-License-Identifier: MIT
#include "lab/sweep/plan.hpp"

#include "lab/run/run.hpp"
#include "lab/words/options.hpp"

#include <utility>

namespace flyswarm {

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
    plan.seeds = range.last - range.first + 1;
    plan.combinations = 1;
    for (const std::size_t size : {plan.hunger.size(), plan.fear.size(), plan.flies.size(),
                                   plan.start.size(), plan.dung.size(), plan.eater.size()}) {
        if (size > 0) {
            plan.combinations *= size;
            if (plan.combinations > MAX_RUNS) {
                return std::nullopt;
            }
        }
    }
    plan.runs = plan.seeds * plan.combinations;
    if (plan.runs / plan.combinations != plan.seeds || plan.runs > MAX_RUNS) {
        return std::nullopt;
    }
    plan.span = {0, plan.runs};
    if (!shard.empty()) {
        plan.part = parse_shard(shard);
        if (!plan.part) {
            return std::nullopt;
        }
        plan.part->runs = plan.runs;
        plan.part->options = options_text(plan);
        plan.span = part_span(*plan.part);
    }
    return plan;
}

std::string options_text(const sweep_plan& plan) {
    std::string text = "--seeds " + std::to_string(plan.first_seed) + ".." +
                       std::to_string(plan.last_seed) + " --frames " + std::to_string(plan.frames);
    const auto tenths = [&text](const char* name, const std::vector<int>& list) {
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

void begin_row(const sweep_plan& plan, std::uint64_t index, csv_row& row) {
    const std::uint64_t seed = plan.first_seed + index / plan.combinations;
    const scenario_choice choice = choice_of(plan, index % plan.combinations);
    draw_scenario(seed);
    apply_choice(choice);
    csv_clear(row);
    csv_run_fields(row, seed, plan.frames, choice);
}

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
