// SPDX-License-Identifier: MIT
#include "lab/sweep/run_row.hpp"

#include "lab/run/csv_row.hpp"
#include "lab/run/run.hpp"
#include "lab/run/walk_stats.hpp"
#include "model/model.hpp"

#include <cstring>

namespace flyswarm {

namespace {

// Each call runs its simulation in this one object, so calls within a process must not overlap.
seeded_run RUN;

} // namespace

std::size_t sweep_row(const sweep_plan& plan, std::uint64_t index, char* text) {
    csv_row row;
    begin_run(RUN, begin_row(plan, index, row));
    const int number = PIXNUMBER;
    std::int64_t half = -1, most = -1;
    sample(RUN, plan.frames, 1, [&](seeded_run& run) {
        const auto frame = static_cast<std::int64_t>(run.frame);
        // Doubling avoids rounding half down: of 5 flies, 2 give 4 and fall short, 3 give 6. A
        // frame once set stays.
        if (half < 0 && 2 * run.walk.reached >= number) {
            half = frame;
        }
        if (most < 0 && 10 * run.walk.reached >= 9 * number) {
            most = frame;
        }
    });
    for (const std::int64_t first : {half, most}) {
        // Still -1 means the share was never reached; the empty field keeps later columns in
        // place.
        if (first < 0) {
            csv_empty(row);
        } else {
            csv_integer(row, first);
        }
    }
    csv_distance(row, walk_measure(RUN.walk).mean_dung);
    csv_end(row);
    // No terminating zero is added; the returned length marks the end.
    std::memcpy(text, row.text, row.size);
    return row.size;
}

} // namespace flyswarm
