// SPDX-License-Identifier: MIT
// The Python module flyswarm: a door onto the model, its set-up and frame loop and the lab's
// numbers about the walk. It checks its arguments with the lab's own parsers and words and owns
// no rule. Every Run owns its world (python/run_world.hpp); the one model is lent to one call at
// a time, under MODEL_LOCK.
#include "display/setup.hpp"
#include "lab/out/gif_file.hpp"
#include "lab/out/png_file.hpp"
#include "lab/run/csv_row.hpp"
#include "lab/run/frame_limit.hpp"
#include "lab/run/run.hpp"
#include "lab/run/scenario_values.hpp"
#include "lab/run/walk_stats.hpp"
#include "lab/words/picture_options.hpp"
#include "lab/words/run_columns.hpp"
#include "lab/words/sample_rows.hpp"
#include "model/model.hpp"
#include "platform/graphics.hpp"
#include "python/notebook_source.hpp"
#include "python/range_failure.hpp"
#include "python/run_world.hpp"
#include "python/values.hpp"

#include <pybind11/eval.h>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace py = pybind11;

namespace flyswarm {

namespace {

const char* const MODULE_DOC =
    "The flies of flyswarm, headless, from a seed: the same scenario, set-up and frames as the\n"
    "program and flyswarm-lab.\n\n"
    "Any number of runs live side by side: each Run keeps its own flies, scenario, generator,\n"
    "picture and walk numbers, and is the same as a run of its own however calls to different\n"
    "runs interleave. A long step lets other threads run; the one model steps one run at a\n"
    "time. A failed internal check raises RuntimeError and ends that run, never the interpreter.";

// Frames between two looks at Ctrl-C during a long step: a few milliseconds.
constexpr std::uint64_t SIGNAL_EVERY = 256;

// What a pickled Run's state starts with; another layout is refused.
constexpr int STATE_FORMAT = 1;

// The one model is lent to one call at a time. It is waited for without the GIL, so that the
// thread that holds it can take the GIL back to look at signals.
std::mutex MODEL_LOCK;

struct run_state {
    seeded_run lab; // the seed, the frame and the walk's numbers, as the lab keeps them
    scenario_choice choice;
    run_world world;
    // lab.frame as other threads may read it while this run steps: written with the GIL held.
    std::uint64_t frame_seen;
    bool failed; // ended at a failed range check, half-way through a frame
};

// The thread that holds MODEL_LOCK: a signal handler that calls the module during a step runs
// in that thread, and would wait for itself.
std::atomic<std::thread::id> MODEL_OWNER;

// MODEL_LOCK held for one call.
struct model_hold {
    std::unique_lock<std::mutex> lock;

    model_hold() : lock(MODEL_LOCK, std::defer_lock) {
        if (MODEL_OWNER.load() == std::this_thread::get_id()) {
            throw std::runtime_error("flyswarm was called while this thread steps a run (from "
                                     "a signal handler?)");
        }
        if (!lock.try_lock()) {
            py::gil_scoped_release free;
            lock.lock();
        }
        MODEL_OWNER = std::this_thread::get_id();
    }
    ~model_hold() { MODEL_OWNER = std::thread::id(); }
    model_hold(const model_hold&) = delete;
    model_hold& operator=(const model_hold&) = delete;
};

// Runs `body` on the model with the run's world in place, and takes the world back afterwards,
// also when the body raises (a Ctrl-C between two frames).
template <class Body>
auto on_model(run_state& run, Body body) {
    if (run.failed) {
        throw std::runtime_error("this run ended at a failed internal check; start a new "
                                 "flyswarm.Run");
    }
    const model_hold hold;
    struct lent {
        run_state& run;
        ~lent() {
            run.frame_seen = run.lab.frame;
            if (!run.failed) {
                world_take(run.world);
            } else {
                use_framebuffer(nullptr);
            }
        }
    } back{run};
    world_put(run.world);
    try {
        return body();
    } catch (const range_failure&) {
        run.failed = true;
        throw;
    }
}

std::unique_ptr<run_state> make_run(const py::object& seed, const py::object& hunger,
                                    const py::object& fear, const py::object& flies,
                                    const py::object& start, const py::object& dung,
                                    const py::object& eater) {
    auto run = std::make_unique<run_state>();
    const std::uint64_t number = seed_of(seed);
    run->choice = choice_of(hunger, fear, flies, start, dung, eater);
    run->failed = false;
    run->world.picture = std::make_unique<framebuffer>();
    // The draws and the set-up make the whole world; only the picture to draw to is given.
    const model_hold hold;
    use_framebuffer(run->world.picture.get());
    try {
        start_run(run->lab, number, run->choice); // headless: the framebuffer, nothing behind it
    } catch (...) {
        use_framebuffer(nullptr);
        throw;
    }
    world_take(run->world);
    run->frame_seen = 0;
    return run;
}

void step(run_state& run, const py::handle& count) {
    const std::uint64_t frames = count_of(count, "the frames", 0, MAX_FRAMES);
    on_model(run, [&] {
        for (std::uint64_t done = 0; done < frames;) {
            const std::uint64_t chunk = std::min(frames - done, SIGNAL_EVERY);
            {
                py::gil_scoped_release free;
                advance(run.lab, chunk);
            }
            done += chunk;
            run.frame_seen = run.lab.frame;
            if (PyErr_CheckSignals() != 0) {
                throw py::error_already_set(); // at a whole frame, which run.lab.frame tells
            }
        }
    });
}

// sample on the run's world, under the model's lock with the GIL held: `on_row` may build
// Python values. Ctrl-C is looked at as in step.
void sample_run(run_state& run, std::uint64_t until, std::uint64_t every, const run_call& on_row) {
    on_model(run, [&] {
        sample(run.lab, until, every, on_row, [&](seeded_run& lab) {
            if (lab.frame % SIGNAL_EVERY == 0 && PyErr_CheckSignals() != 0) {
                throw py::error_already_set();
            }
        });
    });
}

py::tuple point(int x, int y) {
    return py::make_tuple(x, y);
}

py::dict scenario(const run_state& run) {
    const run_world& world = run.world;
    py::dict values;
    values["start"] = point(world.begin_x, world.begin_y);
    values["dung"] = point(world.dung_x, world.dung_y);
    values["eater"] = point(world.eater_x, world.eater_y);
    values["flies"] = static_cast<int>(world.flies_number);
    values["smell"] = static_cast<int>(world.smell);
    values["hunger"] = world.hunger;
    values["fear"] = world.fear;
    return values;
}

// The columns of flyswarm-lab stats, for the flies where they stand now: the run's own columns
// as the lab writes them (with the frames run so far as its frames), then the numbers about the
// walk, unrounded.
py::dict stats(run_state& run) {
    csv_row fields;
    walk_row numbers{};
    on_model(run, [&] {
        csv_clear(fields);
        csv_run_fields(fields, run.lab.seed, run.lab.frame, run.choice);
        numbers = walk_measure(run.lab.walk);
    });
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
    row["frame"] = run.lab.frame;
    row["near_dung"] = numbers.near_dung;
    row["mean_dung"] = numbers.mean_dung;
    row["median_dung"] = numbers.median_dung;
    row["mean_eater"] = numbers.mean_eater;
    row["reached"] = numbers.reached;
    return row;
}

// The run's own flies as (x, y) rows, no copy: the array keeps its run alive.
py::array positions(const py::object& self) {
    const run_state& run = self.cast<const run_state&>();
    const PIXOBJECT* const first = run.world.flies.data();
    py::array_t<std::int16_t> view(
        {static_cast<py::ssize_t>(run.world.flies_number), py::ssize_t{2}},
        {static_cast<py::ssize_t>(sizeof(PIXOBJECT)),
         static_cast<py::ssize_t>(sizeof(std::int16_t))},
        &first->X, self);
    py::detail::array_proxy(view.ptr())->flags &= ~py::detail::npy_api::NPY_ARRAY_WRITEABLE_;
    return py::array(view);
}

py::array picture(const run_state& run) {
    py::array_t<std::uint8_t> copy({SCREEN_HEIGHT, SCREEN_WIDTH});
    std::memcpy(copy.mutable_data(), run.world.picture->screen,
                static_cast<std::size_t>(SCREEN_WIDTH * SCREEN_HEIGHT));
    return py::array(copy);
}

py::array palette() {
    py::array_t<std::uint8_t> colours({16, 3});
    std::memcpy(colours.mutable_data(), PALETTE, sizeof PALETTE);
    py::detail::array_proxy(colours.ptr())->flags &= ~py::detail::npy_api::NPY_ARRAY_WRITEABLE_;
    return py::array(colours);
}

// What the lab's file writers write, in memory.
struct memory_file {
    char* data = nullptr;
    std::size_t size = 0;
    std::FILE* stream = open_memstream(&data, &size);
    ~memory_file() {
        if (stream != nullptr) {
            std::fclose(stream);
        }
        std::free(data);
    }
    py::bytes bytes() {
        std::fclose(stream);
        stream = nullptr;
        return py::bytes(data, size);
    }
};

py::bytes png(const run_state& run, const py::handle& scale_value) {
    const auto scale = static_cast<int>(count_of(scale_value, "the scale", 1, MAX_SCALE));
    memory_file out;
    std::string error;
    if (out.stream == nullptr || !write_png(out.stream, run.world.picture->screen, SCREEN_WIDTH,
                                            SCREEN_HEIGHT, scale, error)) {
        throw std::runtime_error("cannot make the PNG: " + error);
    }
    return out.bytes();
}

// Frames now, now + K, ... until, as record --gif keeps frames 0, K, ... N; the run ends at
// `until`.
py::bytes gif(run_state& run, const py::handle& until_value, const py::handle& every_value,
              const py::handle& delay_value, const py::handle& scale_value) {
    const std::uint64_t until = count_of(until_value, "until", run.frame_seen, MAX_FRAMES);
    const std::uint64_t every = count_of(every_value, "every", 1, MAX_FRAMES);
    const std::uint64_t delay = count_of(delay_value, "the delay", MIN_DELAY_MS, MAX_DELAY_MS);
    const std::string fault = delay_fault(static_cast<int>(delay));
    if (!fault.empty()) {
        throw py::value_error("the delay " + fault);
    }
    const auto scale = static_cast<int>(count_of(scale_value, "the scale", 1, MAX_SCALE));
    memory_file out;
    gif_movie movie{};
    const auto fail = [&] { throw std::runtime_error("cannot make the GIF: " + movie.error); };
    if (out.stream == nullptr || !gif_start(movie, out.stream, SCREEN_WIDTH, SCREEN_HEIGHT, scale,
                                            static_cast<int>(delay / 10))) {
        fail();
    }
    sample_run(run, until, every, [&](seeded_run&) {
        if (!gif_add(movie, framebuffer_rows())) {
            fail();
        }
    });
    if (!gif_finish(movie)) {
        fail();
    }
    return out.bytes();
}

void append(std::string& text, const csv_row& row) {
    text.append(row.text, row.size);
}

// The text of a sampling command (`header`, then `rows` at each sampled frame, each row begun
// with the run's own fields), from the frame the run stands on; the run ends at `until`.
template <class Header, class Rows>
std::string sampled_csv(run_state& run, const py::handle& until_value,
                        const py::handle& every_value, Header header, Rows rows) {
    const std::uint64_t until = count_of(until_value, "until", run.frame_seen, MAX_FRAMES);
    const std::uint64_t every = count_of(every_value, "every", 1, MAX_FRAMES);
    csv_row row;
    header(row);
    std::string text;
    append(text, row);
    csv_row fields;
    sample_run(run, until, every, [&](seeded_run& lab) {
        csv_clear(fields);
        csv_run_fields(fields, lab.seed, until, run.choice);
        rows(text, fields, lab);
    });
    return text;
}

// The text of flyswarm-lab stats --frames until --every every, by the lab's own row code.
std::string stats_csv(run_state& run, const py::handle& until_value,
                      const py::handle& every_value) {
    return sampled_csv(run, until_value, every_value, stats_header,
                       [](std::string& text, const csv_row& fields, seeded_run& lab) {
                           csv_row row;
                           stats_row(row, fields, lab);
                           append(text, row);
                       });
}

// The same for flyswarm-lab trace: a row per fly.
std::string trace_csv(run_state& run, const py::handle& until_value,
                      const py::handle& every_value) {
    return sampled_csv(run, until_value, every_value, trace_header,
                       [](std::string& text, const csv_row& fields, seeded_run& lab) {
                           trace_rows(fields, lab.frame,
                                      [&text](const csv_row& fly) { append(text, fly); });
                       });
}

std::string call_text(const run_state& run) {
    std::string text = "flyswarm.Run(" + std::to_string(run.lab.seed);
    for (const auto& [name, value] : choice_arguments(run.choice)) {
        text +=
            ", " + py::str(name).cast<std::string>() + "=" + py::repr(value).cast<std::string>();
    }
    return text + ")";
}

std::unique_ptr<run_state> copy_of(run_state& run) {
    auto copy = std::make_unique<run_state>();
    const model_hold hold;
    copy->lab.seed = run.lab.seed;
    copy->lab.frame = run.lab.frame;
    copy->frame_seen = run.lab.frame;
    copy->choice = run.choice;
    copy->lab.walk = run.lab.walk;
    copy->failed = run.failed;
    copy->world.flies = run.world.flies;
    copy->world.directions = run.world.directions;
    copy->world.begin_x = run.world.begin_x;
    copy->world.begin_y = run.world.begin_y;
    copy->world.dung_x = run.world.dung_x;
    copy->world.dung_y = run.world.dung_y;
    copy->world.eater_x = run.world.eater_x;
    copy->world.eater_y = run.world.eater_y;
    copy->world.flies_number = run.world.flies_number;
    copy->world.smell = run.world.smell;
    copy->world.hunger = run.world.hunger;
    copy->world.fear = run.world.fear;
    copy->world.random = run.world.random;
    copy->world.picture = std::make_unique<framebuffer>(*run.world.picture);
    return copy;
}

template <class T>
py::bytes bytes_of(const T& value) {
    return py::bytes(reinterpret_cast<const char*>(&value), sizeof value);
}

template <class T>
void from_bytes(T& value, const py::handle& bytes) {
    const std::string text = bytes.cast<std::string>();
    if (text.size() != sizeof value) {
        throw py::value_error("not the state of a flyswarm.Run of this version");
    }
    std::memcpy(&value, text.data(), sizeof value);
}

// The run's state, not its history: an unpickled Run goes on from the same frame.
py::tuple state_of(run_state& run) {
    if (run.failed) {
        throw std::runtime_error("this run ended at a failed internal check; start a new "
                                 "flyswarm.Run");
    }
    const model_hold hold;
    const run_world& w = run.world;
    generator random = w.random;
    random.script = {};
    return py::make_tuple(STATE_FORMAT, run.lab.seed, choice_arguments(run.choice), run.lab.frame,
                          py::bytes(reinterpret_cast<const char*>(w.flies.data()),
                                    sizeof(PIXOBJECT) * static_cast<std::size_t>(w.flies_number)),
                          bytes_of(w.directions),
                          py::make_tuple(w.begin_x, w.begin_y, w.dung_x, w.dung_y, w.eater_x,
                                         w.eater_y, w.flies_number, w.smell, w.hunger, w.fear),
                          bytes_of(random), bytes_of(*w.picture), bytes_of(run.lab.walk));
}

std::unique_ptr<run_state> run_of_state(const py::tuple& state) {
    if (state.size() != 10 || !py::isinstance<py::int_>(state[0]) ||
        state[0].cast<int>() != STATE_FORMAT) {
        throw py::value_error("not the state of a flyswarm.Run of this version");
    }
    const py::dict arguments = state[2];
    auto run = std::make_unique<run_state>();
    run->lab.seed = seed_of(state[1]);
    const auto chosen = [&](const char* name) {
        return arguments.contains(name) ? py::object(arguments[name]) : py::none();
    };
    run->choice = choice_of(chosen("hunger"), chosen("fear"), chosen("flies"), chosen("start"),
                            chosen("dung"), chosen("eater"));
    run->lab.frame = count_of(state[3], "the frame", 0, MAX_FRAMES);
    run->frame_seen = run->lab.frame;
    run->failed = false;
    run_world& w = run->world;
    const py::tuple values = state[6];
    if (values.size() != 10) {
        throw py::value_error("not the state of a flyswarm.Run of this version");
    }
    w.begin_x = values[0].cast<std::int16_t>();
    w.begin_y = values[1].cast<std::int16_t>();
    w.dung_x = values[2].cast<std::int16_t>();
    w.dung_y = values[3].cast<std::int16_t>();
    w.eater_x = values[4].cast<std::int16_t>();
    w.eater_y = values[5].cast<std::int16_t>();
    w.flies_number = static_cast<std::int16_t>(count_of(values[6], "flies", 1, w.flies.size()));
    w.smell = values[7].cast<std::int16_t>();
    w.hunger = values[8].cast<double>();
    w.fear = values[9].cast<double>();
    const std::string flies = state[4].cast<std::string>();
    if (flies.size() != sizeof(PIXOBJECT) * static_cast<std::size_t>(w.flies_number)) {
        throw py::value_error("not the state of a flyswarm.Run of this version");
    }
    std::memcpy(w.flies.data(), flies.data(), flies.size());
    from_bytes(w.directions, state[5]);
    from_bytes(w.random, state[7]);
    w.random.script = {};
    w.random.scripted = false;
    w.picture = std::make_unique<framebuffer>();
    from_bytes(*w.picture, state[8]);
    from_bytes(run->lab.walk, state[9]);
    return run;
}

} // namespace

} // namespace flyswarm

PYBIND11_MODULE(flyswarm, m) {
    using namespace flyswarm;
    // Said in one line, not as "initialization failed" with the cause in a chained traceback.
    try {
        py::module_::import("numpy");
    } catch (py::error_already_set& missing) {
        throw std::runtime_error("flyswarm needs NumPy, which " +
                                 py::module_::import("sys").attr("executable").cast<std::string>() +
                                 " cannot import (" + std::string(missing.what()) +
                                 "); Debian's /usr/bin/python3 has it with python3-numpy");
    }
    m.doc() = MODULE_DOC;
    // The headless display, open from the start: a Run sent to a new process draws at once.
    GRINIT();
    m.attr("__version__") = FLYSWARM_VERSION;
    m.attr("PALETTE") = palette();
    py::class_<run_state>(m, "Run",
                          "Run(seed, *, hunger=None, fear=None, flies=None, start=None, "
                          "dung=None, eater=None)\n\n"
                          "A run from a seed (an int, or a pasted window title), with the lab's "
                          "chosen values:\nhunger and fear in tenths 0.1 ... 0.9, flies 1 ... "
                          "499, and the start, the dung and the\nfly-eater as (x, y) with x 1 "
                          "... 498 and y 1 ... 463. None keeps the drawn value.\nFrame 0 is the "
                          "set-up. copy.copy and pickle give an independent run at the same\n"
                          "frame.")
        .def(py::init(&make_run), py::arg("seed"), py::kw_only(), py::arg("hunger") = py::none(),
             py::arg("fear") = py::none(), py::arg("flies") = py::none(),
             py::arg("start") = py::none(), py::arg("dung") = py::none(),
             py::arg("eater") = py::none())
        .def("step", &step, py::arg("n") = 1,
             "Runs n frames of the program's frame loop. Other threads run meanwhile; Ctrl-C\n"
             "raises KeyboardInterrupt and leaves the run at a whole frame, which frame tells.")
        .def_property_readonly(
            "frame", [](const run_state& run) { return run.frame_seen; },
            "The frames run so far; 0 is the set-up.")
        .def_property_readonly(
            "seed", [](const run_state& run) { return run.lab.seed; }, "The run's seed.")
        .def_property_readonly("positions", &positions,
                               "The flies as a read-only int16 array of (x, y) rows, a view "
                               "of the run's own flies\n(no copy): it follows the run as it "
                               "steps and keeps the run alive.")
        .def_property_readonly("scenario", &scenario,
                               "The ten scenario values: start, dung, eater as (x, y), flies, "
                               "smell, hunger, fear.")
        .def("stats", &stats,
             "The row of flyswarm-lab stats for the flies where they stand now, by column; its\n"
             "frames is the frames run so far.")
        .def("picture", &picture,
             "The picture now, as a (480, 640) uint8 array of colour indices into PALETTE.")
        .def("png", &png, py::kw_only(), py::arg("scale") = 1,
             "The picture now as PNG bytes, those of flyswarm-lab record --png (and --scale).")
        .def(
            "_repr_png_", [](const run_state& run) { return png(run, py::int_(1)); },
            "The picture now, for Jupyter.")
        .def("gif", &gif, py::kw_only(), py::arg("until"), py::arg("every") = 1,
             py::arg("delay") = 40, py::arg("scale") = 1,
             "Steps the run to frame `until` and returns the animated GIF of the frames on the\n"
             "way that flyswarm-lab record --gif keeps (now, each multiple of every, and until),\n"
             "each shown `delay` ms: from frame 0 its bytes are record's.")
        .def("_stats_csv", &stats_csv, py::arg("until"), py::arg("every"))
        .def("_trace_csv", &trace_csv, py::arg("until"), py::arg("every"))
        .def("__repr__",
             [](const run_state& run) {
                 return "<" + call_text(run) + " at frame " + std::to_string(run.frame_seen) + ">";
             })
        .def("__copy__", &copy_of, "An independent run at the same frame.")
        .def(
            "__deepcopy__", [](run_state& run, const py::object&) { return copy_of(run); },
            py::arg("memo"), "An independent run at the same frame.")
        .def(py::pickle(&state_of, &run_of_state))
        // For the tests: a range check on the model, failing as one in a frame would.
        .def(
            "_internal_check",
            [](run_state& run, long long value) {
                return on_model(run, [&] {
                    return static_cast<int>(narrow<std::int16_t>(value, "a test value"));
                });
            },
            py::arg("value"));
    // The parts that speak to pandas, Jupyter and the lab's sweep, written in Python.
    py::exec(NOTEBOOK_SOURCE, m.attr("__dict__"));
}
