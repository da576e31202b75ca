// SPDX-License-Identifier: MIT
// The model driven from C++ through the lab's own run and numbers, for the Python module's
// tests: a seed, frames, a row every K frames, and chosen values as the lab parses them.
//   model_trace SEED FRAMES EVERY [hunger=H] [fear=F] [flies=N] [start=X,Y] [dung=X,Y]
//               [eater=X,Y]
// Each row is "FRAME;STATS;x,y x,y ..." with STATS the CSV fields of flyswarm-lab stats.
#include "lab/run/csv_row.hpp"
#include "lab/run/run.hpp"
#include "lab/run/scenario_values.hpp"
#include "lab/run/walk_stats.hpp"
#include "lab/words/options.hpp"
#include "model/world.hpp"

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

using namespace flyswarm;

seeded_run RUN;

[[noreturn]] void usage(const char* why) {
    std::fprintf(stderr, "model_trace: %s\n", why);
    std::exit(2);
}

void print_row(seeded_run& run) {
    const std::uint64_t frame = run.frame;
    const walk_row numbers = walk_measure(run.walk);
    csv_row row;
    csv_clear(row);
    csv_unsigned(row, frame);
    csv_integer(row, numbers.near_dung);
    csv_distance(row, numbers.mean_dung);
    csv_distance(row, numbers.median_dung);
    csv_distance(row, numbers.mean_eater);
    csv_integer(row, numbers.reached);
    std::printf("%llu;%.*s;", static_cast<unsigned long long>(frame), static_cast<int>(row.size),
                row.text);
    for (int i = 1; i <= PIXNUMBER; ++i) {
        std::printf(i == 1 ? "%d,%d" : " %d,%d", PIXELS[i].X, PIXELS[i].Y);
    }
    std::printf("\n");
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        usage("say SEED FRAMES EVERY [NAME=VALUE...]");
    }
    const auto seed = parse_seed(argv[1]);
    const auto frames = parse_seed(argv[2]);
    const auto every = parse_seed(argv[3]);
    if (!seed || !frames || !every || *every == 0) {
        usage("bad SEED, FRAMES or EVERY");
    }
    scenario_choice choice;
    for (int i = 4; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const std::size_t equals = arg.find('=');
        const std::string_view name = arg.substr(0, equals);
        const std::string_view value = equals == arg.npos ? "" : arg.substr(equals + 1);
        if (name == "hunger" && parse_tenths(value).size() == 1) {
            choice.hunger_tenths = parse_tenths(value)[0];
        } else if (name == "fear" && parse_tenths(value).size() == 1) {
            choice.fear_tenths = parse_tenths(value)[0];
        } else if (name == "flies" && parse_flies(value).size() == 1) {
            choice.flies = parse_flies(value)[0];
        } else if (name == "start" && parse_point(value)) {
            choice.start = parse_point(value);
        } else if (name == "dung" && parse_point(value)) {
            choice.dung = parse_point(value);
        } else if (name == "eater" && parse_point(value)) {
            choice.eater = parse_point(value);
        } else {
            usage("bad chosen value");
        }
    }
    start_run(RUN, *seed, choice);
    sample(RUN, *frames, *every, print_row);
    return 0;
}
