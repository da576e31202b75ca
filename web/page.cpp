// SPDX-License-Identifier: MIT
// The lab's page: what its script calls in the WebAssembly module. A run is described as the
// page's URL fragment describes it ("seed=12&hunger=0.5&flies=300&start=250,200&frame=3000"),
// checked with the lab's own parsers and words, drawn with the lab's own seeded run and the
// program's frame, and measured with the numbers of `flyswarm-lab stats`. The script owns the
// controls and the pacing, never a rule of the model.
#include "lab/run/numbers.hpp"
#include "lab/run/pace.hpp"
#include "lab/run/run.hpp"
#include "lab/run/scenario_values.hpp"
#include "lab/run/walk_stats.hpp"
#include "model/model.hpp"
#include "platform/canvas.hpp"
#include "platform/graphics.hpp"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace flyswarm {

namespace {

// The same limit as the command line's `record --frames`.
constexpr std::uint64_t MAX_FRAME = MAX_FRAMES;

// A run as the fragment gives it; what is left empty is drawn, or the default.
struct page_run {
    std::uint64_t seed;
    scenario_choice choice;
    std::optional<std::uint64_t> stop_frame; // run to it, then pause
    std::uint64_t pace;                      // frames a second, 0 unpaced
};

struct page_state {
    page_run run;
    std::uint64_t frame;
    walk_tracker walk;
    double numbers[6]; // frame, near_dung, mean_dung, median_dung, mean_eater, reached
    int scenario[9];   // start, dung, eater (x, y each), flies, hunger and fear in tenths
    std::string message;
    std::string settings;
};

page_state PAGE;

// "KEY: WHAT RULE, not 'VALUE'", in the words of the command line's messages.
std::string refused(std::string_view key, std::string_view what, std::string_view rule,
                    std::string_view value) {
    return std::string(key) + ": " + std::string(what) + " " + std::string(rule) + ", not " +
           shown(value);
}

// One key=value of the fragment into `run`; the message when the value is refused.
std::optional<std::string> take(page_run& run, bool& seeded, std::string_view key,
                                std::string_view value) {
    const auto one = [](const std::vector<int>& list) {
        return list.size() == 1 ? std::optional<int>(list[0]) : std::nullopt;
    };
    if (key == "seed") {
        const auto seed = parse_decimal(value);
        if (!seed) {
            return refused(key, "the seed",
                           "must be a decimal number from 0 to 18446744073709551615", value);
        }
        run.seed = *seed;
        seeded = true;
    } else if (key == "hunger") {
        if (!(run.choice.hunger_tenths = one(parse_tenths(value)))) {
            return refused(key, "the hunger", TENTH_RULE, value);
        }
    } else if (key == "fear") {
        if (!(run.choice.fear_tenths = one(parse_tenths(value)))) {
            return refused(key, "the fear", TENTH_RULE, value);
        }
    } else if (key == "flies") {
        if (!(run.choice.flies = one(parse_flies(value)))) {
            return refused(key, "the number of flies", FLIES_RULE, value);
        }
    } else if (key == "start" || key == "dung" || key == "eater") {
        const auto point = parse_point(value);
        if (!point) {
            const char* what = key == "start"  ? "the start point"
                               : key == "dung" ? "the dung"
                                               : "the fly-eater";
            return refused(key, what, POINT_RULE, value);
        }
        (key == "start"  ? run.choice.start
         : key == "dung" ? run.choice.dung
                         : run.choice.eater) = point;
    } else if (key == "frame") {
        const auto frame = parse_decimal(value);
        if (!frame || *frame > MAX_FRAME) {
            return refused(key, "the frame", "must be a whole number from 0 to 1000000000000",
                           value);
        }
        run.stop_frame = frame;
    } else if (key == "fps") {
        const auto pace = parse_pace(value);
        if (!pace) {
            return refused(key, "the pace",
                           "must be a whole number of frames a second from 1 to 61440, or max",
                           value);
        }
        run.pace = static_cast<std::uint64_t>(*pace);
    } else {
        return "unknown key " + shown(key) +
               ": say seed, hunger, fear, flies, start, dung, eater, frame or fps";
    }
    return std::nullopt;
}

// The whole fragment, or the message of its first refused value; nothing of it is kept then.
std::optional<std::string> parse_fragment(std::string_view text, page_run& run) {
    run = page_run{0, {}, std::nullopt, 60};
    bool seeded = false;
    std::string seen = "&";
    while (!text.empty()) {
        const std::size_t amp = text.find('&');
        const std::string_view part = text.substr(0, amp);
        text = amp == std::string_view::npos ? std::string_view{} : text.substr(amp + 1);
        if (part.empty()) {
            continue;
        }
        const std::size_t equals = part.find('=');
        if (equals == std::string_view::npos) {
            return shown(part) + " is not key=value";
        }
        const std::string_view key = part.substr(0, equals);
        if (seen.find("&" + std::string(key) + "&") != std::string::npos) {
            return shown(key) + " is given twice";
        }
        seen += std::string(key) + "&";
        if (auto message = take(run, seeded, key, part.substr(equals + 1))) {
            return message;
        }
    }
    if (!seeded) {
        RANDOMIZE();
        run.seed = random_seed();
    }
    return std::nullopt;
}

void tenths_text(std::string& out, const char* key, double value) {
    char text[16];
    std::snprintf(text, sizeof text, "&%s=0.%ld", key, std::lround(value * 10.0));
    out += text;
}

void point_text(std::string& out, const char* key, int x, int y) {
    out += "&" + std::string(key) + "=" + std::to_string(x) + "," + std::to_string(y);
}

// The run's fragment without its frame: the values that were chosen, and the seed.
void describe() {
    std::string& out = PAGE.settings;
    char seed[24];
    std::snprintf(seed, sizeof seed, "%" PRIu64, PAGE.run.seed);
    out = "seed=" + std::string(seed);
    const scenario_choice& c = PAGE.run.choice;
    if (c.hunger_tenths) {
        tenths_text(out, "hunger", HUNGRY);
    }
    if (c.fear_tenths) {
        tenths_text(out, "fear", FEAR);
    }
    if (c.flies) {
        out += "&flies=" + std::to_string(PIXNUMBER);
    }
    if (c.start) {
        point_text(out, "start", BEGINX, BEGINY);
    }
    if (c.dung) {
        point_text(out, "dung", SHITX, SHITY);
    }
    if (c.eater) {
        point_text(out, "eater", ENEMYX, ENEMYY);
    }
    out += "&fps=" + (PAGE.run.pace == 0 ? std::string("max") : std::to_string(PAGE.run.pace));
}

} // namespace

} // namespace flyswarm

using namespace flyswarm;

extern "C" {

// Starts the run the fragment describes, at frame 0: 1 when it is started, 0 when a value is
// refused (page_message says which and why; the run on screen goes on unchanged).
int page_start(const char* fragment) {
    page_run run;
    if (auto message = parse_fragment(fragment, run)) {
        PAGE.message = *message;
        return 0;
    }
    PAGE.message.clear();
    PAGE.run = run;
    use_graphics_backend(CANVAS);
    // As the lab's commands do: the chosen values in place after the ten draws.
    CHOSEN = run.choice;
    if (!start_run(run.seed)) {
        PAGE.message = "the page has no canvas to draw on";
        return 0;
    }
    walk_start(PAGE.walk);
    PAGE.frame = 0;
    describe();
    const int values[9] = {BEGINX,
                           BEGINY,
                           SHITX,
                           SHITY,
                           ENEMYX,
                           ENEMYY,
                           PIXNUMBER,
                           static_cast<int>(std::lround(HUNGRY * 10.0)),
                           static_cast<int>(std::lround(FEAR * 10.0))};
    std::copy(values, values + 9, PAGE.scenario);
    canvas_show();
    return 1;
}

const char* page_message() {
    return PAGE.message.c_str();
}

// "seed=S" and the values the fragment chose, and "fps=F": the fragment of the run.
const char* page_settings() {
    return PAGE.settings.c_str();
}

// The scenario in use: start x, y, dung x, y, fly-eater x, y, flies, hunger and fear tenths.
const int* page_scenario() {
    return PAGE.scenario;
}

// The fragment's frame to stop at, -1 for none; its pace, 0 for unpaced.
double page_stop_frame() {
    return PAGE.run.stop_frame ? static_cast<double>(*PAGE.run.stop_frame) : -1.0;
}
double page_pace() {
    return static_cast<double>(PAGE.run.pace);
}

// Runs `count` frames of the program's frame loop, each followed by the walk's count.
void page_frames(int count) {
    for (int i = 0; i < count; ++i) {
        run_frames(1);
        walk_frame(PAGE.walk);
    }
    PAGE.frame += static_cast<std::uint64_t>(count < 0 ? 0 : count);
}

double page_frame() {
    return static_cast<double>(PAGE.frame);
}

// The viewer's pace ladder, as its + and - keys climb it; 0 is unpaced.
double page_faster(double pace) {
    return static_cast<double>(faster(static_cast<std::int64_t>(pace)));
}
double page_slower(double pace) {
    return static_cast<double>(slower(static_cast<std::int64_t>(pace)));
}

// Shows the framebuffer.
void page_show() {
    canvas_show();
}

// The numbers of `stats` for the flies where they stand: frame, near_dung, mean_dung,
// median_dung, mean_eater, reached.
const double* page_numbers() {
    const walk_row row = walk_measure(PAGE.walk);
    PAGE.numbers[0] = static_cast<double>(PAGE.frame);
    PAGE.numbers[1] = row.near_dung;
    PAGE.numbers[2] = row.mean_dung;
    PAGE.numbers[3] = row.median_dung;
    PAGE.numbers[4] = row.mean_eater;
    PAGE.numbers[5] = row.reached;
    return PAGE.numbers;
}

} // extern "C"
