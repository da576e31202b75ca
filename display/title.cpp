// SPDX-License-Identifier: MIT
// "flyswarm — seed S", then "flyswarm — seed S · frame N" about once a second.
#include "display/title.hpp"

#include "model/random.hpp"
#include "platform/clock.hpp"
#include "platform/graphics.hpp"

#include <cinttypes>
#include <cstdio>

namespace flyswarm {

namespace {
constexpr std::uint64_t TITLE_INTERVAL_NS = 1'000'000'000;
std::uint64_t next_title_ns;
} // namespace

void show_run_title(std::uint64_t frames) {
    if (frames % 1024 != 0) {
        return;
    }
    const std::uint64_t now = monotonic_ns();
    if (frames != 0 && now < next_title_ns) {
        return;
    }
    next_title_ns = now + TITLE_INTERVAL_NS;
    char title[96];
    if (frames == 0) {
        std::snprintf(title, sizeof title, "flyswarm \u2014 seed %" PRIu64, random_seed());
    } else {
        std::snprintf(title, sizeof title, "flyswarm \u2014 seed %" PRIu64 " \u00b7 frame %" PRIu64,
                      random_seed(), frames);
    }
    set_title(title);
}

} // namespace flyswarm
