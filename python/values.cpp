// SPDX-License-Identifier: MIT
#include "python/values.hpp"

#include "lab/run/numbers.hpp"
#include "lab/words/options.hpp"
#include "lab/words/scenario_options.hpp"

#include <optional>
#include <string_view>

namespace py = pybind11;

namespace flyswarm {

namespace {

// Python arguments become the lab's values by way of text: a value's kind is checked, it is
// written out as digits, and a lab parser reads the result. A wrong kind stops here, before
// parsing; a text that does not parse, or parses to other than one value, ends in refused.
// seed_of, choice_of and count_of are the entry points that read, and choice_arguments turns a
// choice back into Python values.
[[noreturn]] void wrong_kind(std::string_view what, std::string_view wanted,
                             const py::handle& value) {
    throw py::type_error(std::string(what) + " must be " + std::string(wanted) + ", not " +
                         py::str(py::type::handle_of(value).attr("__name__")).cast<std::string>());
}

// The lab's line for a value it refuses, the value shown as the lab shows what was typed.
[[noreturn]] void refused(const std::string& rule, const std::string& text) {
    throw py::value_error(rule + ", not " + shown(text));
}

// A Python int or what stands for one (NumPy's integers), never a bool.
std::optional<py::int_> as_whole(const py::handle& value) {
    // bool is a subclass of int, so True would pass PyNumber_Index as 1; it has to be turned away
    // first.
    if (py::isinstance<py::bool_>(value) || py::isinstance<py::float_>(value)) {
        return std::nullopt;
    }
    PyObject* index = PyNumber_Index(value.ptr());
    if (index == nullptr) {
        // The failed call leaves a Python exception set. It is cleared because the callers raise
        // their own, and a pending one would disturb later Python calls.
        PyErr_Clear();
        return std::nullopt;
    }
    // PyNumber_Index returns a new reference, so it is taken over here; borrowing it would leak
    // the object.
    return py::reinterpret_steal<py::int_>(index);
}

std::string whole_text(const py::handle& value, std::string_view what) {
    const auto number = as_whole(value);
    if (!number) {
        wrong_kind(what, "an int", value);
    }
    // A Python int has no fixed width. Passing its digits on lets the parser refuse a huge one,
    // where a cast to a C++ integer would fail first with a different error.
    return py::str(static_cast<py::handle>(*number)).cast<std::string>();
}

// A tenth is typed as text: a float is read at the 15 digits a double keeps, so that 0.1 * 3
// is 0.3, and shown as Python shows it.
int tenths_of(const py::handle& value, std::string_view option, std::string_view what) {
    const bool number = py::isinstance<py::float_>(value) || as_whole(value);
    if (!number || py::isinstance<py::bool_>(value)) {
        wrong_kind(what, "a float", value);
    }
    // An int is converted to a float here, so 1 and 1.0 both reach the parser as 1.
    const py::float_ real(py::reinterpret_borrow<py::object>(value));
    const std::string text = py::str("{:.15g}").format(real).cast<std::string>();
    const std::vector<int> tenths = parse_tenths(text);
    // The parser returns a list, and one argument needs exactly one entry: an empty list and a
    // longer one are both refused.
    if (tenths.size() != 1) {
        refused(scenario_rule(option), py::str(value).cast<std::string>());
    }
    return tenths[0];
}

int flies_of(const py::handle& value) {
    const std::string text = whole_text(value, "flies");
    const std::vector<int> flies = parse_flies(text);
    if (flies.size() != 1) {
        refused(scenario_rule("--flies"), text);
    }
    return flies[0];
}

// (x, y): a tuple, a list or another sequence of two ints (a NumPy array).
scenario_point point_of(const py::handle& value, std::string_view option, std::string_view what) {
    // Strings and bytes are sequences too, and b"12" would be read as the ints 49 and 50, a point
    // nobody meant.
    if (py::isinstance<py::str>(value) || py::isinstance<py::bytes>(value) ||
        PySequence_Check(value.ptr()) == 0) {
        wrong_kind(what, "an (x, y) pair of ints", value);
    }
    const py::sequence items = py::reinterpret_borrow<py::sequence>(value);
    std::string text;
    for (const py::handle item : items) {
        // (250, 200) becomes 250,200. An item of the wrong kind raises its TypeError here, before
        // the number of items is looked at.
        text += (text.empty() ? "" : ",") + whole_text(item, std::string(what) + "'s x and y");
    }
    // The length is tested first, so (1, 2, 3) is refused whatever the parser would make of 1,2,3.
    const auto point = items.size() == 2 ? parse_point(text) : std::nullopt;
    if (!point) {
        refused(scenario_rule(option), text);
    }
    return *point;
}

} // namespace

std::uint64_t seed_of(const py::handle& value) {
    std::optional<std::uint64_t> seed;
    std::string text;
    if (py::isinstance<py::str>(value)) {
        text = value.cast<std::string>();
        seed = parse_seed_or_title(text);
    } else {
        // Tested ahead of whole_text, whose own error would say that only an int will do.
        if (!as_whole(value)) {
            wrong_kind("the seed", "an int or a str", value);
        }
        text = whole_text(value, "the seed");
        seed = parse_seed(text);
    }
    if (!seed) {
        refused(SEED_RULE, text);
    }
    return *seed;
}

// A None leaves its field empty, which choice_arguments later skips. The arguments are read in
// order, so with two bad values the error is about the earlier one.
scenario_choice choice_of(const py::handle& hunger, const py::handle& fear, const py::handle& flies,
                          const py::handle& start, const py::handle& dung,
                          const py::handle& eater) {
    scenario_choice choice;
    if (!hunger.is_none()) {
        choice.hunger_tenths = tenths_of(hunger, "--hunger", "hunger");
    }
    if (!fear.is_none()) {
        choice.fear_tenths = tenths_of(fear, "--fear", "fear");
    }
    if (!flies.is_none()) {
        choice.flies = flies_of(flies);
    }
    if (!start.is_none()) {
        choice.start = point_of(start, "--start", "start");
    }
    if (!dung.is_none()) {
        choice.dung = point_of(dung, "--dung", "dung");
    }
    if (!eater.is_none()) {
        choice.eater = point_of(eater, "--eater", "eater");
    }
    return choice;
}

std::uint64_t count_of(const py::handle& value, const std::string& what, std::uint64_t low,
                       std::uint64_t high) {
    const std::string text = whole_text(value, what);
    const auto number = parse_decimal(text);
    // Both bounds are allowed values: with low 1 and high 100, 1 and 100 pass while 0 and 101 are
    // refused.
    if (!number || *number < low || *number > high) {
        refused(what + " must be a whole number from " + std::to_string(low) + " to " +
                    std::to_string(high),
                text);
    }
    return *number;
}

py::dict choice_arguments(const scenario_choice& choice) {
    py::dict arguments;
    const auto point = [](const scenario_point& p) { return py::make_tuple(p.x, p.y); };
    // The tests here ask whether a field was set, not whether it is nonzero, so a chosen hunger of
    // 0 is still passed on.
    if (choice.hunger_tenths) {
        // Dividing by 10.0 keeps the fraction: 3 tenths give 0.3, which tenths_of formats as 0.3
        // again, where integer division would give 0.
        arguments["hunger"] = *choice.hunger_tenths / 10.0;
    }
    if (choice.fear_tenths) {
        arguments["fear"] = *choice.fear_tenths / 10.0;
    }
    if (choice.flies) {
        arguments["flies"] = *choice.flies;
    }
    if (choice.start) {
        arguments["start"] = point(*choice.start);
    }
    if (choice.dung) {
        arguments["dung"] = point(*choice.dung);
    }
    if (choice.eater) {
        arguments["eater"] = point(*choice.eater);
    }
    return arguments;
}

} // namespace flyswarm
