// SPDX-License-Identifier: MIT
// The sweep page: what its script and its Workers call in the WebAssembly module. A sweep is
// described as the page's URL fragment describes it, with the command's option names
// ("seeds=1..20&frames=3000&hunger=0.1,0.5,0.9&fear=0.1,0.9&jobs=4"), checked with the lab's
// parsers and in the words of its error lines, laid out by the sweep's own plan and computed
// row by row by the sweep's own row writer. The scripts only hand out index ranges and keep the
// rows in run order: no rule of the sweep is written again in JavaScript.
#include "lab/run/csv_row.hpp"
#include "lab/run/fragment.hpp"
#include "lab/run/frame_limit.hpp"
#include "lab/run/numbers.hpp"
#include "lab/run/scenario_values.hpp"
#include "lab/sweep/part.hpp"
#include "lab/sweep/plan.hpp"
#include "lab/sweep/resume.hpp"
#include "lab/sweep/run_row.hpp"
#include "lab/sweep/workers.hpp"
#include "lab/words/run_columns.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace flyswarm {

namespace {

struct sweep_page {
    std::optional<sweep_plan> plan;
    int jobs;            // 0: as many as the visitor's machine has cores
    std::string message; // why the last fragment or file was refused
    std::string key;     // the fragment's key that was refused
    std::string text;    // the last text handed out
    resumed_sweep checked;
};

sweep_page PAGE;

// "KEY: WHAT RULE, not 'VALUE'", as the command's line says it after "--KEY: ".
std::string refused(std::string_view what_and_rule, std::string_view value) {
    return std::string(what_and_rule) + ", not " + shown(value);
}

template <class Value>
bool has_repeat(const std::vector<Value>& values) {
    for (std::size_t i = 0; i < values.size(); ++i) {
        for (std::size_t j = 0; j < i; ++j) {
            if constexpr (std::is_same_v<Value, scenario_point>) {
                if (values[i].x == values[j].x && values[i].y == values[j].y) {
                    return true;
                }
            } else if (values[i] == values[j]) {
                return true;
            }
        }
    }
    return false;
}

struct fragment_values {
    std::optional<seed_range> seeds;
    std::optional<std::uint64_t> frames;
    scenario_lists lists;
    int jobs = 0;
};

// One key=value into `values`; the message (without the key) when the value is refused.
std::optional<std::string> take(fragment_values& values, std::string_view key,
                                std::string_view value) {
    const auto numbers = [&](std::vector<int>& list, std::vector<int> parsed, std::string_view what,
                             std::string_view rule) -> std::optional<std::string> {
        if (parsed.empty()) {
            return refused(std::string(what) + " " + std::string(rule), value);
        }
        if (has_repeat(parsed)) {
            return "a value is listed twice in " + shown(value);
        }
        list = std::move(parsed);
        return std::nullopt;
    };
    if (key == "seeds") {
        values.seeds = parse_seed_range(value);
        if (!values.seeds) {
            return refused("the seeds must be a range A..B of seeds with A <= B, or one seed",
                           value);
        }
    } else if (key == "frames" || key == "jobs") {
        const std::uint64_t high = key == "frames" ? MAX_FRAMES : MAX_WORKERS;
        const auto number = parse_decimal(value);
        if (!number || *number > high || (key == "jobs" && *number < 1)) {
            return refused("must be a whole number from " + std::string(key == "jobs" ? "1" : "0") +
                               " to " + std::to_string(high) + " in decimal digits",
                           value);
        }
        if (key == "frames") {
            values.frames = number;
        } else {
            values.jobs = static_cast<int>(*number);
        }
    } else if (key == "hunger") {
        return numbers(values.lists.hunger, parse_tenths(value), "the hunger", TENTH_RULE);
    } else if (key == "fear") {
        return numbers(values.lists.fear, parse_tenths(value), "the fear", TENTH_RULE);
    } else if (key == "flies") {
        return numbers(values.lists.flies, parse_flies(value), "the number of flies", FLIES_RULE);
    } else if (key == "start" || key == "dung" || key == "eater") {
        // Repeated for several, as the command's point options are.
        std::vector<scenario_point>& points = key == "start"  ? values.lists.start
                                              : key == "dung" ? values.lists.dung
                                                              : values.lists.eater;
        const auto point = parse_point(value);
        if (!point) {
            const char* what = key == "start"  ? "the start point"
                               : key == "dung" ? "the dung"
                                               : "the fly-eater";
            return refused(std::string(what) + " " + std::string(POINT_RULE), value);
        }
        points.push_back(*point);
        if (has_repeat(points)) {
            return shown(value) + " is given twice";
        }
    } else {
        return "unknown key: say seeds, frames, hunger, fear, flies, start, dung, eater or jobs";
    }
    return std::nullopt;
}

// The whole fragment into PAGE, split and decoded as the lab page's is, or false with PAGE.key and
// PAGE.message; nothing kept then.
bool set_fragment(std::string_view text) {
    fragment_values values;
    std::string seen = "&";
    PAGE.key.clear();
    PAGE.message.clear();
    const auto fail = [](std::string_view key, std::string message) {
        PAGE.key = key;
        PAGE.message = std::string(key) + (key.empty() ? "" : ": ") + message;
        return false;
    };
    for (const fragment_part& part : fragment_parts(text)) {
        if (!part.has_equals) {
            return fail("", shown(part.key.value_or(std::string(part.raw))) + " is not key=value");
        }
        const std::string key = part.key.value_or(std::string(part.raw_key));
        const bool repeatable = key == "start" || key == "dung" || key == "eater";
        if (!repeatable && seen.find("&" + key + "&") != std::string::npos) {
            return fail(key, "is given twice");
        }
        seen += key + "&";
        // A broken escape or a bad byte is refused in the value's own words, as it came.
        const bool readable = part.value && !holds_bad_byte(*part.value);
        if (auto message = take(values, key, readable ? *part.value : part.raw_value)) {
            return fail(key, *message);
        }
    }
    if (!values.seeds) {
        return fail("seeds", "the seeds A..B are needed");
    }
    if (!values.frames) {
        return fail("frames", "the frames N of each run are needed");
    }
    PAGE.plan = make_plan(*values.seeds, *values.frames, values.lists, "");
    if (!PAGE.plan) {
        return fail("seeds", "more than " + std::to_string(MAX_RUNS) + " runs");
    }
    PAGE.jobs = values.jobs;
    return true;
}

const char* hand_out(std::string text) {
    PAGE.text = std::move(text);
    return PAGE.text.c_str();
}

void add_tenths(std::string& out, const char* key, const std::optional<int>& tenths) {
    if (tenths) {
        out += std::string("&") + key + "=0." + std::to_string(*tenths);
    }
}

void add_point(std::string& out, const char* key, const std::optional<scenario_point>& point) {
    if (point) {
        out += std::string("&") + key + "=" + std::to_string(point->x) + "," +
               std::to_string(point->y);
    }
}

} // namespace

extern "C" {

// Takes the sweep of a fragment (without '#'); 1 when taken, 0 when refused (sweep_message and
// sweep_key say why).
int sweep_set(const char* fragment) {
    return set_fragment(fragment) ? 1 : 0;
}

const char* sweep_message() {
    return PAGE.message.c_str();
}

const char* sweep_key() {
    return PAGE.key.c_str();
}

double sweep_runs() {
    return PAGE.plan ? static_cast<double>(PAGE.plan->runs) : 0;
}

int sweep_jobs() {
    return PAGE.jobs;
}

// The names of the lists with more than one value, in the plan's order: "hunger fear".
const char* sweep_varying() {
    std::string names;
    if (PAGE.plan) {
        const sweep_plan& plan = *PAGE.plan;
        for (const auto& [name, size] :
             {std::pair{"hunger", plan.hunger.size()}, std::pair{"fear", plan.fear.size()},
              std::pair{"flies", plan.flies.size()}, std::pair{"start", plan.start.size()},
              std::pair{"dung", plan.dung.size()}, std::pair{"eater", plan.eater.size()}}) {
            if (size > 1) {
                names += (names.empty() ? "" : " ") + std::string(name);
            }
        }
    }
    return hand_out(names);
}

// Rows end with CRLF (1) or LF (0): those of a file being continued.
void sweep_crlf(int crlf) {
    CSV.crlf = crlf != 0;
}

const char* sweep_header() {
    return hand_out(header_line());
}

// Run i's whole row, as `flyswarm-lab sweep` writes it.
const char* sweep_row_text(double index) {
    char text[sizeof(csv_row::text)];
    const std::size_t size = sweep_row(*PAGE.plan, static_cast<std::uint64_t>(index), text);
    return hand_out(std::string(text, size));
}

// The lab page's fragment of run i's scenario at the sweep's last frame: its seed, the chosen
// values of its combination, and the frame.
const char* sweep_lab_link(double index) {
    const sweep_plan& plan = *PAGE.plan;
    const auto at = static_cast<std::uint64_t>(index);
    const scenario_choice choice = choice_of(plan, at % plan.combinations);
    std::string out = "seed=" + std::to_string(plan.first_seed + at / plan.combinations);
    add_tenths(out, "hunger", choice.hunger_tenths);
    add_tenths(out, "fear", choice.fear_tenths);
    if (choice.flies) {
        out += "&flies=" + std::to_string(*choice.flies);
    }
    add_point(out, "start", choice.start);
    add_point(out, "dung", choice.dung);
    add_point(out, "eater", choice.eater);
    out += "&frame=" + std::to_string(plan.frames);
    return hand_out(out);
}

// A file of this sweep, checked as `sweep --resume` checks it: the header, then each row the
// run of its place, whole. 1 when it is accepted (sweep_checked_rows, _bytes and _crlf say what
// it holds), 0 when refused (sweep_message names the row and the field).
int sweep_check(const char* text) {
    const sweep_plan& plan = *PAGE.plan;
    PAGE.checked =
        read_resumed(text, sweep_columns(), IDENTIFYING, plan.runs, plan.frames,
                     [](std::uint64_t index) { return run_identity_of(*PAGE.plan, index); });
    PAGE.message = PAGE.checked.error;
    return PAGE.checked.error.empty() ? 1 : 0;
}

double sweep_checked_rows() {
    return static_cast<double>(PAGE.checked.rows);
}

double sweep_checked_bytes() {
    return static_cast<double>(PAGE.checked.bytes);
}

int sweep_checked_crlf() {
    return PAGE.checked.ends == line_end::crlf ? 1 : 0;
}

} // extern "C"

} // namespace flyswarm
