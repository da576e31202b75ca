// SPDX-License-Identifier: MIT
#include "lab/run/fragment.hpp"

#include "lab/run/numbers.hpp"
#include "lab/run/pace.hpp"
#include "lab/words/seed.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

namespace flyswarm {

namespace {

// Translates between a URL fragment and a run. read_fragment splits the text with fragment_parts,
// finds each key in the KEYS table and lets that entry's take function parse the value into the
// page_run; a refused value is worded from the same entry. Reading goes on after a refusal, so
// later valid values still land, though just the first refusal is returned. fragment_text goes the
// other way and asks choice_text for each chosen value in a fixed order.
constexpr std::string_view FRAME_RULE = "must be a whole number from 0 to 1000000000000";
constexpr std::string_view PACE_RULE =
    "must be a whole number of frames a second from 1 to 61440, or max";

// A key of the fragment: what it is called in a refusal, the rule it breaks, and its reading
// into the run (false when refused).
struct fragment_key {
    std::string_view key, what, rule;
    // The functions below store the parser's result before testing it, so a refused value leaves
    // its field empty.
    bool (*take)(page_run& run, std::string_view value);
};

// The values come as a list, but a page run holds one of each, so a text that yields none or
// several counts as refused.
std::optional<int> one(const std::vector<int>& list) {
    return list.size() == 1 ? std::optional<int>(list[0]) : std::nullopt;
}

// The field is a template argument, so each point key gets a plain function that fits the `take`
// pointer.
template <auto Field>
bool take_point(page_run& run, std::string_view value) {
    return static_cast<bool>(run.choice.*Field = parse_point(value));
}

// A new key also needs the array size raised and its name added to the unknown-key line in
// read_fragment; fragment_text must write it too if links are to carry it.
const std::array<fragment_key, 9> KEYS = {{
    {"seed", "", SEED_RULE,
     [](page_run& run, std::string_view value) {
         return static_cast<bool>(run.seed = parse_seed_or_title(value));
     }},
    {"hunger", "the hunger", TENTH_RULE,
     [](page_run& run, std::string_view value) {
         return static_cast<bool>(run.choice.hunger_tenths = one(parse_tenths(value)));
     }},
    {"fear", "the fear", TENTH_RULE,
     [](page_run& run, std::string_view value) {
         return static_cast<bool>(run.choice.fear_tenths = one(parse_tenths(value)));
     }},
    {"flies", "the number of flies", FLIES_RULE,
     [](page_run& run, std::string_view value) {
         return static_cast<bool>(run.choice.flies = one(parse_flies(value)));
     }},
    {"start", "the start point", POINT_RULE, take_point<&scenario_choice::start>},
    {"dung", "the dung", POINT_RULE, take_point<&scenario_choice::dung>},
    {"eater", "the fly-eater", POINT_RULE, take_point<&scenario_choice::eater>},
    {"frame", "the frame", FRAME_RULE,
     [](page_run& run, std::string_view value) {
         const auto frame = parse_decimal(value);
         // Digits alone are not enough: 1000000000001 parses but lies above MAX_FRAMES, so it is
         // stored as empty and refused.
         run.stop_frame = frame && *frame <= MAX_FRAMES ? frame : std::nullopt;
         return run.stop_frame.has_value();
     }},
    {"fps", "the pace", PACE_RULE,
     [](page_run& run, std::string_view value) {
         return static_cast<bool>(run.pace = parse_pace(value));
     }},
}};

// Returns 0 to 15 for a digit in either case; -1 lets decoded tell a bad digit from a valid 0.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// The text with its %XX escapes decoded; empty for a '%' without two hex digits after it.
std::optional<std::string> decoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Other characters are copied as they stand, and a '+' does not become a space.
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Two characters must follow the '%'. In "a%4" i is 1 and the size 3, so 1 + 2 >= 3
        // refuses it before text[i + 2] could read past the end.
        if (i + 2 >= text.size()) {
            return std::nullopt;
        }
        const int high = hex_digit(text[i + 1]);
        const int low = hex_digit(text[i + 2]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        // "%2C" gives 2 * 16 + 12 = 44, a comma. The step of 2 skips the digits and the loop's own
        // ++i the '%'.
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

// For a bad frame this reads "frame: the frame must be a whole number from 0 to 1000000000000, not
// 'x'".
std::string refusal(const fragment_key& rule, std::string_view value) {
    // The seed's rule names itself ("the seed must be ..."), as on the command line.
    const std::string what = rule.what.empty() ? "" : std::string(rule.what) + " ";
    return std::string(rule.key) + ": " + what + std::string(rule.rule) + ", not " + shown(value);
}

// Expects k from 0 to 9, since the digit simply follows the point: 5 gives "0.5".
std::string tenths(int k) {
    return "0." + std::to_string(k);
}

std::string point(const scenario_point& p) {
    return std::to_string(p.x) + "," + std::to_string(p.y);
}

} // namespace

// The raw views in the parts point into the caller's text, which must outlive them; the decoded
// key and value are strings of their own.
std::vector<fragment_part> fragment_parts(std::string_view text) {
    std::vector<fragment_part> parts;
    while (!text.empty()) {
        const std::size_t amp = text.find('&');
        const std::string_view raw = text.substr(0, amp);
        // Without a further '&' raw has already taken the whole rest, and the empty view ends the
        // loop.
        text = amp == std::string_view::npos ? std::string_view{} : text.substr(amp + 1);
        if (raw.empty()) {
            continue;
        }
        const std::size_t equals = raw.find('=');
        // With no '=' the whole part becomes raw_key. With several, the first one splits:
        // "seed=1=2" has the value "1=2", which read_fragment then refuses for its '='.
        fragment_part part{raw, raw.substr(0, equals),           {}, {},
                           {},  equals != std::string_view::npos};
        if (part.has_equals) {
            part.raw_value = raw.substr(equals + 1);
            part.value = decoded(part.raw_value);
        }
        part.key = decoded(part.raw_key);
        parts.push_back(std::move(part));
    }
    return parts;
}

bool holds_bad_byte(std::string_view value) {
    for (const char c : value) {
        // Where char is signed, bytes from 0x80 up would be negative and pass for control
        // characters; the cast keeps UTF-8 text from being refused for that.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f || c == '&' || c == '=') {
            return true;
        }
    }
    return false;
}

std::string read_fragment(std::string_view text, page_run& run) {
    // Clears what an earlier fragment left, so a key that is not given now stays empty.
    run = page_run{};
    std::string first;
    const auto refuse = [&first](std::string line) {
        if (first.empty()) {
            first = std::move(line);
        }
    };
    std::vector<std::string> seen;
    for (const fragment_part& part : fragment_parts(text)) {
        if (!part.has_equals) {
            refuse(shown(part.key.value_or(std::string(part.raw))) + " is not key=value");
            continue;
        }
        const auto& key = part.key;
        // A key with a broken escape has no value and matches no entry, so it is refused as
        // unknown; past that test `key` holds a value.
        const auto rule = std::find_if(KEYS.begin(), KEYS.end(),
                                       [&](const fragment_key& k) { return key && k.key == *key; });
        if (rule == KEYS.end()) {
            refuse("unknown key " + shown(key.value_or(std::string(part.raw_key))) +
                   ": say seed, hunger, fear, flies, start, dung, eater, frame or fps");
            continue;
        }
        if (std::find(seen.begin(), seen.end(), *key) != seen.end()) {
            refuse(shown(*key) + " is given twice");
            continue;
        }
        // Noted before the value is read, so a repeated key is refused as given twice even when
        // its first value was bad.
        seen.push_back(*key);
        const auto& value = part.value;
        // The order matters: a value that failed to decode or holds a bad byte never reaches take,
        // and its field stays empty.
        if (!value || holds_bad_byte(*value) || !rule->take(run, *value)) {
            refuse(refusal(*rule, value.value_or(std::string(part.raw_value))));
        }
    }
    return first;
}

std::string fragment_text(std::uint64_t seed, const scenario_choice& choice,
                          std::optional<std::uint64_t> frame, std::optional<std::int64_t> pace) {
    std::string out = "seed=" + std::to_string(seed);
    // Values left to the draw come back as "" and are left out. Seed 12 with hunger_tenths 5 and
    // frame 3000 gives "seed=12&hunger=0.5&frame=3000".
    for (const char* key : {"hunger", "fear", "flies", "start", "dung", "eater"}) {
        const std::string value = choice_text(choice, key);
        if (!value.empty()) {
            out.append("&").append(key).append("=").append(value);
        }
    }
    if (frame) {
        out.append("&frame=").append(std::to_string(*frame));
    }
    if (pace) {
        // UNPACED is 0, which parse_pace refuses as a number, so it is written as the word that
        // parse_pace reads back.
        out.append("&fps=").append(*pace == UNPACED ? std::string("max") : std::to_string(*pace));
    }
    return out;
}

std::string choice_text(const scenario_choice& choice, std::string_view key) {
    if (key == "hunger" && choice.hunger_tenths) {
        return tenths(*choice.hunger_tenths);
    }
    if (key == "fear" && choice.fear_tenths) {
        return tenths(*choice.fear_tenths);
    }
    if (key == "flies" && choice.flies) {
        return std::to_string(*choice.flies);
    }
    // Any key but start and dung falls to the eater here, including a hunger with no chosen value,
    // so the return tests the key again before it uses the point.
    const std::optional<scenario_point>& p = key == "start"  ? choice.start
                                             : key == "dung" ? choice.dung
                                                             : choice.eater;
    return (key == "start" || key == "dung" || key == "eater") && p ? point(*p) : "";
}

} // namespace flyswarm
