// SPDX-License-Identifier: MIT
// The lab page's URL fragment: a run as "seed=12&hunger=0.5&flies=300&start=250,200&frame=3000
// &fps=30". Read with the lab's own parsers and told in the lab's own words, so that a link
// and the command line take the same values.
#pragma once

#include "lab/run/frame_limit.hpp"
#include "lab/run/scenario_values.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace flyswarm {

// One key=value of a fragment, its key and value decoded from their %XX escapes (empty where an
// escape is broken); `raw` is the part as it came, for a refusal's words.
struct fragment_part {
    std::string_view raw, raw_key, raw_value;
    std::optional<std::string> key, value;
    bool has_equals; // false for a part with no '=': it is not key=value
};

// A fragment split at '&' (empty parts left out), then each part at its first '='. Splitting
// comes first, so an escaped '&' or '=' stays inside its value.
std::vector<fragment_part> fragment_parts(std::string_view text);

// A decoded value no reading may take: a control character, or a separator that came escaped.
bool holds_bad_byte(std::string_view value);

// A run as a fragment gives it; what is left empty is drawn, or the default.
struct page_run {
    std::optional<std::uint64_t> seed; // empty: a new one from the time of day
    scenario_choice choice;
    std::optional<std::uint64_t> stop_frame; // run to it unpaced, then pause
    std::optional<std::int64_t> pace;        // frames a second or UNPACED
};

// Reads a fragment: split at '&' into key=value first, then each key and value decoded from
// its %XX escapes. Every valid value lands in `run`; returns the first refusal's line ("KEY:
// the ... must be ..., not 'VALUE'"), or "" when all is well. A value that holds a control
// character, or an escaped '&' or '=', is refused as a bad value.
std::string read_fragment(std::string_view text, page_run& run);

// The fragment of a run: the seed, the chosen values, then the frame and the pace when given.
std::string fragment_text(std::uint64_t seed, const scenario_choice& choice,
                          std::optional<std::uint64_t> frame, std::optional<std::int64_t> pace);

// A chosen value as the fragment writes it ("0.5", "300", "250,200"), "" when it is drawn;
// `key` is one of hunger, fear, flies, start, dung, eater.
std::string choice_text(const scenario_choice& choice, std::string_view key);

} // namespace flyswarm
