// SPDX-License-Identifier: MIT
#include "lab/run/pace.hpp"

#include "lab/run/numbers.hpp"

#include <array>
#include <cinttypes>
#include <cstddef>
#include <cstdio>

namespace flyswarm {

namespace {

// The rungs a person tells apart at the bottom, then doubling from 240 up to MAX_PACE, then
// unpaced at the top.
constexpr std::array<std::int64_t, 7> LOW_RUNGS = {1, 2, 5, 10, 15, 30, 60};
// The first doubled rung itself; nine doublings lead from it to 61440.
constexpr std::int64_t DOUBLING_FROM = 120;

// Its loop must match the one in make_ladder, whose array takes this size: 7 low rungs, 10 from
// 120 to 61440 and UNPACED make 18.
constexpr std::size_t count_rungs() {
    std::size_t count = LOW_RUNGS.size() + 1; // and UNPACED
    for (std::int64_t pace = DOUBLING_FROM; pace <= MAX_PACE; pace *= 2) {
        ++count;
    }
    return count;
}

constexpr auto make_ladder() {
    std::array<std::int64_t, count_rungs()> ladder{};
    std::size_t i = 0;
    for (const std::int64_t pace : LOW_RUNGS) {
        ladder[i++] = pace;
    }
    for (std::int64_t pace = DOUBLING_FROM; pace <= MAX_PACE; pace *= 2) {
        ladder[i++] = pace;
    }
    ladder[i] = UNPACED;
    return ladder;
}

constexpr auto LADDER = make_ladder();
// A MAX_PACE that is not 120 times a power of two would be stepped over by the doubling; this
// stops the build instead.
static_assert(LADDER[LADDER.size() - 2] == MAX_PACE, "the doubling ends on the top pace");

// UNPACED sorts above every pace.
constexpr bool above(std::int64_t a, std::int64_t b) {
    // UNPACED is 0, so a bare a > b would sort it below 1. Nothing is above UNPACED, not even
    // itself.
    return b != UNPACED && (a == UNPACED || a > b);
}

} // namespace

// The ladder rises, so the first rung above the pace is the nearest: 100 goes to 120.
std::int64_t faster(std::int64_t pace) {
    for (const std::int64_t rung : LADDER) {
        if (above(rung, pace)) {
            return rung;
        }
    }
    return UNPACED;
}

std::int64_t slower(std::int64_t pace) {
    // The test comes before the decrement, so the unsigned index reaches 0 without wrapping. Going
    // down, 100 finds 60 and UNPACED finds 61440.
    for (std::size_t i = LADDER.size(); i-- > 0;) {
        if (above(pace, LADDER[i])) {
            return LADDER[i];
        }
    }
    return LADDER[0];
}

std::optional<std::int64_t> parse_pace(std::string_view text) {
    if (text == "max") {
        return UNPACED;
    }
    const auto pace = parse_decimal(text);
    // Compared as unsigned before the cast, so a number too large for int64_t is refused and
    // cannot turn negative.
    if (!pace || *pace < 1 || *pace > static_cast<std::uint64_t>(MAX_PACE)) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(*pace);
}

void pace_text(std::int64_t pace, char* out) {
    if (pace == UNPACED) {
        std::snprintf(out, 32, "unpaced");
    } else {
        std::snprintf(out, 32, "%" PRId64 " frames/s", pace);
    }
}

} // namespace flyswarm
