// SPDX-License-Identifier: MIT
// One table of the six options: their names, what they hold and how they are read, for both the
// lists of sweep and the single values of the other commands.
#include "lab/words/scenario_options.hpp"

#include "lab/words/options.hpp"

#include <algorithm>
#include <string>

namespace flyswarm {

namespace {

// Declares the six scenario options from one table and reads their values inside CLI11 validators.
// The options have no bound variable: the validator parses the text, stores the result itself, in
// the caller's scenario_lists for sweep or in the shared CHOSEN for a single run, and returns a
// message if the value is refused. An option's kind picks its parser and the rule quoted in its
// message.
enum class kind { tenth, flies, point };

struct scenario_option {
    // Also the key by which points_of, numbers_of and add_scenario_choice pick the storage, so a
    // new or renamed option must be changed there too.
    const char* name;
    const char* what; // in messages: "the hunger"
    kind type;
    const char* help_one;
    const char* help_list;
    const char* type_one;
    const char* type_list;
};

constexpr scenario_option OPTIONS[] = {
    {"--hunger", "the hunger", kind::tenth, "H: the flies' hunger, a tenth 0.1 ... 0.9",
     "H,...: hungers 0.1 ... 0.9 in tenths", "H", "H,..."},
    {"--fear", "the fear", kind::tenth, "F: the flies' fear, a tenth 0.1 ... 0.9",
     "F,...: fears 0.1 ... 0.9 in tenths", "F", "F,..."},
    {"--flies", "the number of flies", kind::flies, "N: the number of flies, 1 ... 499",
     "N,...: numbers of flies 1 ... 499", "N", "N,..."},
    {"--start", "the start point", kind::point, "X,Y: the flies' start point",
     "X,Y: the flies' start point; repeat the option for several", "X,Y", "X,Y"},
    {"--dung", "the dung", kind::point, "X,Y: the dung",
     "X,Y: the dung; repeat the option for several", "X,Y", "X,Y"},
    {"--eater", "the fly-eater", kind::point, "X,Y: the fly-eater",
     "X,Y: the fly-eater; repeat the option for several", "X,Y", "X,Y"},
};

// Joins the option's `what` with the rule of its kind, so that the lists, the single values and
// scenario_rule share the same words.
std::string rule(const scenario_option& option) {
    switch (option.type) {
    case kind::tenth:
        return std::string(option.what) + " " + std::string(TENTH_RULE);
    case kind::flies:
        return std::string(option.what) + " " + std::string(FLIES_RULE);
    case kind::point:
        return std::string(option.what) + " " + std::string(POINT_RULE);
    }
    return {};
}

// For tenths and flies only: a point would be read as a number of flies, so callers branch on
// kind::point first. They take an empty result as text that could not be read.
std::vector<int> parse_numbers(kind type, std::string_view text) {
    return type == kind::tenth ? parse_tenths(text) : parse_flies(text);
}

bool same(const scenario_point& a, const scenario_point& b) {
    return a.x == b.x && a.y == b.y;
}

// Compares each value with those before it, so an empty or one-value list has no repeat.
template <class Value>
bool has_repeat(const std::vector<Value>& values) {
    for (std::size_t i = 0; i < values.size(); ++i) {
        for (std::size_t j = 0; j < i; ++j) {
            // Decided at compile time, so the plain == below is not compiled for scenario_point,
            // which is compared through same().
            if constexpr (std::is_same_v<Value, scenario_point>) {
                if (same(values[i], values[j])) {
                    return true;
                }
            } else if (values[i] == values[j]) {
                return true;
            }
        }
    }
    return false;
}

// A validator that reads the value and keeps it; it returns the message for a bad value.
CLI::Validator reader(std::function<std::string(const std::string&)> store) {
    return CLI::Validator([store](std::string& value) { return store(value); }, "");
}

// Any name but --start and --dung gives the eater list, so only names of point options may be
// passed. numbers_of falls back to flies in the same way.
std::vector<scenario_point>& points_of(scenario_lists& lists, const std::string& name) {
    return name == "--start" ? lists.start : name == "--dung" ? lists.dung : lists.eater;
}

std::vector<int>& numbers_of(scenario_lists& lists, const std::string& name) {
    return name == "--hunger" ? lists.hunger : name == "--fear" ? lists.fear : lists.flies;
}

} // namespace

// The name is matched with its dashes, as in "--fear"; an unknown name gives an empty string.
std::string scenario_rule(std::string_view option) {
    for (const scenario_option& known : OPTIONS) {
        if (option == known.name) {
            return rule(known);
        }
    }
    return {};
}

void add_scenario_lists(CLI::App& command, scenario_lists& lists) {
    for (const scenario_option& option : OPTIONS) {
        const std::string name = option.name;
        const std::string bad = rule(option);
        if (option.type == kind::point) {
            // The validator keeps this reference after the function returns, so `lists` must live
            // until the command line has been parsed.
            std::vector<scenario_point>& points = points_of(lists, name);
            // Each use of the option takes one point, and TakeAll lets CLI11 accept it several
            // times; the validator then runs once for each point.
            command.add_option(name, option.help_list)
                ->type_name(option.type_list)
                ->allow_extra_args(false)
                ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
                ->check(reader([&points, bad, name](const std::string& value) {
                    const auto point = parse_point(value);
                    if (!point) {
                        return bad + ", not " + shown(value);
                    }
                    // Stored before the test, so that has_repeat compares the new point with the
                    // earlier ones: 3,4 followed by 3,4 is refused at the second.
                    points.push_back(*point);
                    return has_repeat(points) ? shown(value) + " is given twice" : std::string{};
                }));
        } else {
            std::vector<int>& numbers = numbers_of(lists, name);
            const kind type = option.type;
            command.add_option(name, option.help_list)
                ->type_name(option.type_list)
                ->check(reader([&numbers, type, bad](const std::string& value) {
                    // Assigned, not appended as the points are: one text carries the whole list.
                    // 0.1,0.3,0.1 becomes 1, 3, 1 and is refused below for the repeated 1.
                    numbers = parse_numbers(type, value);
                    if (numbers.empty()) {
                        return bad + ", not " + shown(value);
                    }
                    return has_repeat(numbers) ? "a value is listed twice in " + shown(value)
                                               : std::string{};
                }));
        }
    }
}

// The values go into the shared CHOSEN. Its points must be unset when parsing starts, since one
// left there would count as the first and the option would be refused as a second.
void add_scenario_choice(CLI::App& command) {
    for (const scenario_option& option : OPTIONS) {
        const std::string name = option.name;
        const std::string bad = rule(option);
        const kind type = option.type;
        const std::string one = "takes one value here (lists and repeats are for sweep), not ";
        command.add_option(name, option.help_one)
            ->type_name(option.type_one)
            ->allow_extra_args(false)
            ->check(reader([bad, one, name, type](const std::string& value) {
                if (type == kind::point) {
                    auto& chosen = name == "--start"  ? CHOSEN.start
                                   : name == "--dung" ? CHOSEN.dung
                                                      : CHOSEN.eater;
                    const auto point = parse_point(value);
                    // Tested before the point itself, so a second --dung is reported as a repeat
                    // even if its text is malformed.
                    if (chosen) {
                        return one + "a second " + shown(value);
                    }
                    if (!point) {
                        return bad + ", not " + shown(value);
                    }
                    chosen = point;
                    return std::string{};
                }
                // Read with sweep's list parser so that a list can be told from a bad value:
                // 0.2,0.4 gives two numbers and the message that lists are for sweep, while
                // unreadable text gives none and the option's own rule.
                const std::vector<int> numbers = parse_numbers(type, value);
                if (numbers.size() > 1) {
                    return one + shown(value);
                }
                if (numbers.empty()) {
                    return bad + ", not " + shown(value);
                }
                (name == "--hunger" ? CHOSEN.hunger_tenths
                 : name == "--fear" ? CHOSEN.fear_tenths
                                    : CHOSEN.flies) = numbers[0];
                return std::string{};
            }));
    }
}

} // namespace flyswarm
