// SPDX-License-Identifier: MIT
// The Python module flyswarm: a door onto the model, its set-up and frame loop and the lab's
// numbers about the walk. It checks its arguments with the lab's own words and owns no rule.
#include "lab/run/csv_row.hpp"
#include "lab/run/numbers.hpp"
#include "lab/run/run.hpp"
#include "lab/run/scenario_values.hpp"
#include "lab/run/walk_stats.hpp"
#include "lab/words/options.hpp"
#include "lab/words/run_columns.hpp"
#include "lab/words/scenario_options.hpp"
#include "model/model.hpp"
#include "platform/graphics.hpp"
#include "python/range_failure.hpp"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

namespace py = pybind11;

namespace flyswarm {

namespace {

const char* const MODULE_DOC =
    "The flies of flyswarm, headless, from a seed: the same scenario, set-up and frames as the\n"
    "program and flyswarm-lab.\n\n"
    "The model is one set of globals, so one run lives at a time: a new Run takes the model\n"
    "over, and the runs made before it raise RuntimeError when used. A failed internal check\n"
    "raises RuntimeError as well and ends the run, never the interpreter.";

// Frames between two looks at Ctrl-C during a long step.
constexpr std::uint64_t SIGNAL_EVERY = 1024;

// Which Run owns the model: each Run has its own number, 0 is none.
struct module_state {
    std::uint64_t last_run;
    std::uint64_t live_run;
    std::uint64_t failed_run; // the last run that ended at a failed range check
};
module_state MODULE = {0, 0, 0};

// A failed range check leaves the model half-way through a frame: the live run ends there.
void end_live_run() {
    MODULE.failed_run = MODULE.live_run;
    MODULE.live_run = 0;
}

struct run_state {
    std::uint64_t number;
    std::uint64_t seed;
    std::uint64_t frame;
    scenario_choice choice;
    std::unique_ptr<walk_tracker> walk; // large: kept off the Python object itself
};

// The lab's line for a bad value, with the value shown as the lab shows it.
[[noreturn]] void bad_value(const std::string& rule, const py::handle& value) {
    throw py::value_error(rule + ", not " + shown(py::str(value).cast<std::string>()));
}

// A whole number: a Python int or anything that stands for one (NumPy's integers), not a bool.
std::optional<py::int_> as_whole(const py::handle& value) {
    if (py::isinstance<py::bool_>(value)) {
        return std::nullopt;
    }
    PyObject* index = PyNumber_Index(value.ptr());
    if (index == nullptr) {
        PyErr_Clear();
        return std::nullopt;
    }
    return py::reinterpret_steal<py::int_>(index);
}

// A whole number low ... high, or the lab's line for it.
long long whole(const py::handle& value, long long low, long long high, const std::string& rule,
                const py::handle& shown) {
    const auto number = as_whole(value);
    if (!number || *number < py::int_(low) || *number > py::int_(high)) {
        bad_value(rule, shown);
    }
    return number->cast<long long>();
}

long long whole(const py::handle& value, long long low, long long high, const std::string& rule) {
    return whole(value, low, high, rule, value);
}

std::uint64_t seed_of(const py::handle& value) {
    const std::string rule = SEED_RULE;
    if (py::isinstance<py::str>(value)) {
        const auto seed = parse_seed_or_title(value.cast<std::string>());
        if (!seed) {
            bad_value(rule, value);
        }
        return *seed;
    }
    const auto number = as_whole(value);
    if (!number || *number < py::int_(0) || *number > py::int_(UINT64_MAX)) {
        bad_value(rule, value);
    }
    return number->cast<std::uint64_t>();
}

// A tenth 0.1 ... 0.9 as k = 1 ... 9; a float within rounding of k / 10 counts as it.
int tenths_of(const py::handle& value, const std::string& rule) {
    if (py::isinstance<py::bool_>(value) || py::isinstance<py::str>(value) ||
        (PyFloat_Check(value.ptr()) == 0 && !as_whole(value))) {
        bad_value(rule, value);
    }
    const double x = py::float_(py::reinterpret_borrow<py::object>(value)).cast<double>() * 10.0;
    const double k = std::round(x);
    if (!(std::fabs(x - k) < 1e-9) || k < 1.0 || k > 9.0) {
        bad_value(rule, value);
    }
    return static_cast<int>(k);
}

// (x, y): a tuple, a list or another sequence of two whole numbers (a NumPy array).
scenario_point point_of(const py::handle& value, const std::string& rule) {
    if (py::isinstance<py::str>(value) || py::isinstance<py::bytes>(value) ||
        PySequence_Check(value.ptr()) == 0 || PySequence_Size(value.ptr()) != 2) {
        PyErr_Clear();
        bad_value(rule, value);
    }
    const py::sequence pair = py::reinterpret_borrow<py::sequence>(value);
    const py::object x = pair[0], y = pair[1];
    const py::str shown = py::str("{},{}").format(x, y);
    return {static_cast<int>(whole(x, 1, MAX_POINT_X, rule, shown)),
            static_cast<int>(whole(y, 1, MAX_POINT_Y, rule, shown))};
}

// Runs `body` on the model for a live run.
template <class Body>
auto on_model(const run_state& run, Body body) {
    if (run.number != MODULE.live_run) {
        throw std::runtime_error(
            run.number == MODULE.failed_run
                ? "this run ended at a failed internal check; start a new flyswarm.Run"
                : "this run was replaced by a newer flyswarm.Run: one run lives at a time");
    }
    try {
        return body();
    } catch (const range_failure&) {
        end_live_run();
        throw;
    }
}

std::unique_ptr<run_state> make_run(const py::object& seed, const py::object& hunger,
                                    const py::object& fear, const py::object& flies,
                                    const py::object& start, const py::object& dung,
                                    const py::object& eater) {
    // Every value is checked before the model is touched: a bad one leaves the live run alive.
    const std::uint64_t number = seed_of(seed);
    scenario_choice choice;
    if (!hunger.is_none()) {
        choice.hunger_tenths = tenths_of(hunger, scenario_rule("--hunger"));
    }
    if (!fear.is_none()) {
        choice.fear_tenths = tenths_of(fear, scenario_rule("--fear"));
    }
    if (!flies.is_none()) {
        choice.flies = static_cast<int>(whole(flies, 1, MAX_FLIES, scenario_rule("--flies")));
    }
    if (!start.is_none()) {
        choice.start = point_of(start, scenario_rule("--start"));
    }
    if (!dung.is_none()) {
        choice.dung = point_of(dung, scenario_rule("--dung"));
    }
    if (!eater.is_none()) {
        choice.eater = point_of(eater, scenario_rule("--eater"));
    }
    auto run = std::make_unique<run_state>();
    run->number = ++MODULE.last_run;
    run->seed = number;
    run->frame = 0;
    run->choice = choice;
    run->walk = std::make_unique<walk_tracker>();
    MODULE.live_run = run->number;
    on_model(*run, [&] {
        draw_scenario(number);
        apply_choice(choice);
        begin_run(); // the headless back end: the framebuffer with nothing behind it
        walk_start(*run->walk);
    });
    return run;
}

void step(run_state& run, const py::handle& count) {
    const auto frames = static_cast<std::uint64_t>(
        whole(count, 0, static_cast<long long>(MAX_FRAMES),
              "the frames must be a whole number from 0 to " + std::to_string(MAX_FRAMES)));
    on_model(run, [&] {
        for (std::uint64_t i = 0; i < frames; ++i) {
            run_frames(1);
            walk_frame(*run.walk);
            ++run.frame;
            if (i % SIGNAL_EVERY == SIGNAL_EVERY - 1 && PyErr_CheckSignals() != 0) {
                throw py::error_already_set();
            }
        }
    });
}

py::tuple point(int x, int y) {
    return py::make_tuple(x, y);
}

py::dict scenario(const run_state& run) {
    return on_model(run, [] {
        py::dict values;
        values["start"] = point(BEGINX, BEGINY);
        values["dung"] = point(SHITX, SHITY);
        values["eater"] = point(ENEMYX, ENEMYY);
        values["flies"] = static_cast<int>(PIXNUMBER);
        values["smell"] = static_cast<int>(SENS);
        values["hunger"] = HUNGRY;
        values["fear"] = FEAR;
        return values;
    });
}

// The columns of flyswarm-lab stats, for the flies where they stand now: the run's own columns
// as the lab writes them (with the frames run so far as its frames), then the numbers about the
// walk, unrounded.
py::dict stats(run_state& run) {
    return on_model(run, [&] {
        csv_row fields;
        csv_clear(fields);
        csv_run_fields(fields, run.seed, run.frame, run.choice);
        std::string_view text(fields.text, fields.size);
        py::dict row;
        for (const char* name : RUN_COLUMNS) {
            const std::size_t comma = text.find(',');
            const std::string field(text.substr(0, comma));
            text.remove_prefix(comma == std::string_view::npos ? text.size() : comma + 1);
            if (std::string_view(name) == "overridden") {
                row[name] = field;
            } else if (field.find('.') != std::string::npos) {
                row[name] = py::float_(py::str(field)); // as Python reads it, whatever the locale
            } else {
                row[name] = py::int_(py::str(field));
            }
        }
        const walk_row numbers = walk_measure(*run.walk);
        row["frame"] = run.frame;
        row["near_dung"] = numbers.near_dung;
        row["mean_dung"] = numbers.mean_dung;
        row["median_dung"] = numbers.median_dung;
        row["mean_eater"] = numbers.mean_eater;
        row["reached"] = numbers.reached;
        return row;
    });
}

// The model's own flies, PIXELS[1] ... PIXELS[PIXNUMBER], as (x, y) rows: no copy.
py::array positions(const py::object& self) {
    const run_state& run = self.cast<const run_state&>();
    return on_model(run, [&] {
        PIXOBJECT* const first = &PIXELS[1];
        py::array_t<std::int16_t> view({static_cast<py::ssize_t>(PIXNUMBER), py::ssize_t{2}},
                                       {static_cast<py::ssize_t>(sizeof(PIXOBJECT)),
                                        static_cast<py::ssize_t>(sizeof(std::int16_t))},
                                       &first->X, self);
        py::detail::array_proxy(view.ptr())->flags &= ~py::detail::npy_api::NPY_ARRAY_WRITEABLE_;
        return py::array(view);
    });
}

py::array picture(const run_state& run) {
    return on_model(run, [] {
        py::array_t<std::uint8_t> copy({SCREEN_HEIGHT, SCREEN_WIDTH});
        std::memcpy(copy.mutable_data(), framebuffer_rows(),
                    static_cast<std::size_t>(SCREEN_WIDTH * SCREEN_HEIGHT));
        return py::array(copy);
    });
}

py::array palette() {
    py::array_t<std::uint8_t> colours({16, 3});
    std::memcpy(colours.mutable_data(), PALETTE, sizeof PALETTE);
    py::detail::array_proxy(colours.ptr())->flags &= ~py::detail::npy_api::NPY_ARRAY_WRITEABLE_;
    return py::array(colours);
}

} // namespace

} // namespace flyswarm

PYBIND11_MODULE(flyswarm, m) {
    using namespace flyswarm;
    m.doc() = MODULE_DOC;
    m.attr("PALETTE") = palette();
    py::class_<run_state>(m, "Run",
                          "A run from a seed, with the lab's chosen values: hunger and fear in "
                          "tenths 0.1 ... 0.9,\nflies 1 ... 499, and the start, the dung and the "
                          "fly-eater as (x, y) with x 1 ... 498\nand y 1 ... 463. Frame 0 is the "
                          "set-up. One run lives at a time: a new Run makes\nthis one raise "
                          "RuntimeError when used.")
        .def(py::init(&make_run), py::arg("seed"), py::kw_only(), py::arg("hunger") = py::none(),
             py::arg("fear") = py::none(), py::arg("flies") = py::none(),
             py::arg("start") = py::none(), py::arg("dung") = py::none(),
             py::arg("eater") = py::none())
        .def("step", &step, py::arg("n") = 1, "Runs n frames of the program's frame loop.")
        .def_property_readonly(
            "frame", [](const run_state& run) { return on_model(run, [&] { return run.frame; }); },
            "The frames run so far; 0 is the set-up.")
        .def_property_readonly(
            "seed", [](const run_state& run) { return run.seed; }, "The run's seed.")
        .def_property_readonly("positions", &positions,
                               "The flies as a read-only int16 array of (x, y) rows, a view "
                               "of the model's own flies:\nit follows the run as it steps.")
        .def_property_readonly("scenario", &scenario,
                               "The ten scenario values: start, dung, eater as (x, y), flies, "
                               "smell, hunger, fear.")
        .def("stats", &stats,
             "The row of flyswarm-lab stats for the flies where they stand now, by column; its\n"
             "frames is the frames run so far.")
        .def("picture", &picture,
             "The picture now, as a (480, 640) uint8 array of colour indices into PALETTE.")
        // For the tests: a range check on the model, failing as one in a frame would.
        .def(
            "_internal_check",
            [](const run_state& run, long long value) {
                return on_model(run, [&] {
                    return static_cast<int>(narrow<std::int16_t>(value, "a test value"));
                });
            },
            py::arg("value"));
}
