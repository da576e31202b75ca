// SPDX-License-Identifier: MIT
#include "lab/words/run_columns.hpp"

#include "model/world.hpp"

#include <cmath>

namespace flyswarm {

namespace {

// Writes the leading columns of a run's rows: names from RUN_COLUMNS, values from the model's
// current scenario, so the fields must be taken while that scenario is in place. The calls in
// csv_run_fields have to follow the order of RUN_COLUMNS.
void tenth_field(csv_row& row, double value) {
    // There is room for one digit, so the value must round to 0 ... 9 tenths: 0.3 gives '0' + 3,
    // the text 0.3.
    const char text[3] = {'0', '.', static_cast<char>('0' + std::lround(value * 10.0))};
    csv_text(row, std::string_view(text, 3));
}

} // namespace

// The names come in this fixed order, whatever the order on the command line.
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

void csv_run_header(csv_row& row) {
    for (const char* name : RUN_COLUMNS) {
        csv_text(row, name);
    }
}

void csv_run_fields(csv_row& row, std::uint64_t seed, std::uint64_t frames,
                    const scenario_choice& choice) {
    csv_unsigned(row, seed);
    csv_unsigned(row, frames);
    for (const int value : {BEGINX, BEGINY, SHITX, SHITY, ENEMYX, ENEMYY, PIXNUMBER, SENS}) {
        csv_integer(row, value);
    }
    tenth_field(row, HUNGRY);
    tenth_field(row, FEAR);
    csv_text(row, overridden_names(choice));
}

} // namespace flyswarm
