// SPDX-License-Identifier: MIT
// libFuzzer: the --resume reader on any bytes. It never crashes, and what it accepts holds up:
// only whole rows of the sweep, ending as the header ends, and reading the kept part again
// gives the same rows.
#include "lab/sweep/resume.hpp"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

using namespace flyswarm;

const std::vector<std::string_view> COLUMNS = {"seed",         "frames",       "overridden",
                                               "half_reached", "most_reached", "final_mean_dung"};
constexpr std::uint64_t RUNS = 4;

std::string identify(std::uint64_t index) {
    return std::to_string(index + 1) + ",100," + (index % 2 == 0 ? "" : "hunger");
}

void check(bool holds) {
    if (!holds) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view file(reinterpret_cast<const char*>(data), size);
    const resumed_sweep got = read_resumed(file, COLUMNS, 3, RUNS, 100, identify);
    if (!got.error.empty()) {
        check(got.error.find('\n') == std::string::npos);
        return 0;
    }
    check(got.bytes <= size && got.rows <= RUNS);
    const std::string_view kept = file.substr(0, got.bytes);
    check(kept.empty() || kept.back() == '\n');
    std::size_t lines = 0;
    for (std::size_t at = 0; at < kept.size(); ++at) {
        if (kept[at] == '\n') {
            ++lines;
            check((at > 0 && kept[at - 1] == '\r') == (got.ends == line_end::crlf));
        }
    }
    check(kept.empty() ? got.rows == 0 : lines == got.rows + 1);
    const resumed_sweep again = read_resumed(kept, COLUMNS, 3, RUNS, 100, identify);
    check(again.error.empty() && again.rows == got.rows && again.bytes == got.bytes);
    return 0;
}
