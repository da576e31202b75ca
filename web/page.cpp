// SPDX-License-Identifier: MIT
// The lab's page: what its Worker's script (web/lab_worker.js) calls in the WebAssembly module.
// The run is the lab's seeded run; the viewer is `watch`'s (its keys, pace ladder, pause, single
// frames, restart and new seed, title and status line); the fragment is read and written with
// the lab's own parsers and words; the numbers are those of `flyswarm-lab stats`. The Worker
// schedules the frames and passes the page's keys and actions in; the page's script owns the
// DOM, the controls' elements, the charts and the canvas, and shows what comes out. Neither
// holds a rule of its own.
#include "lab/run/csv_row.hpp"
#include "lab/run/fragment.hpp"
#include "lab/run/pace.hpp"
#include "lab/run/run.hpp"
#include "lab/run/scenario_values.hpp"
#include "lab/run/viewer.hpp"
#include "lab/run/walk_stats.hpp"
#include "lab/words/run_columns.hpp"
#include "lab/words/sample_rows.hpp"
#include "model/model.hpp"
#include "model/random.hpp"
#include "platform/canvas.hpp"
#include "platform/clock.hpp"
#include "platform/graphics.hpp"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace flyswarm {

namespace {

// On the way to a frame, the plots get about this many rows.
constexpr std::uint64_t ROWS_ON_THE_WAY = 500;
constexpr std::size_t ROW_VALUES = 6; // frame, near_dung, mean_dung, median_dung, mean_eater,
                                      // reached
// Plot rows kept before every other one is dropped.
constexpr std::size_t MAX_ROWS = 20'000;

// What the script's key and control calls answer: what is left for the script to do.
enum page_answer { NOT_MINE = 0, DONE = 1, SAVE = 2, HELP = 3, RESTART = 4 };

struct page_state {
    bool running; // a run is drawn
    bool hidden;  // the page is not shown: no frames run
    page_run run; // the run as its fragment gave it (the valid values of a refused one)
    viewer view;
    std::uint64_t sample_every; // on the way to a frame, a row every so many frames
    seeded_run steps;           // the run itself, stepped through advance
    std::vector<double> rows;   // the rows plotted, ROW_VALUES each
    int rows_version;           // changed with every change of `rows`
    int rows_epoch;             // changed when `rows` is cleared or thinned, not only added to
    std::uint64_t last_row;     // the frame of the last row, +1; 0 for none
    int drawn[9];               // start, dung, eater (x, y each), flies, hunger and fear in tenths
    int picture[4];             // the box of the picture last shown: x, y, width, height
    const std::uint32_t* rgba;  // its RGBA rows
    std::string message, text;
};

page_state PAGE;

std::uint64_t now_ns() {
    return monotonic_ns();
}

// A new seed from the time of day, never the one on screen.
std::uint64_t new_seed() {
    RANDOMIZE();
    const std::uint64_t seed = random_seed();
    return PAGE.running && seed == PAGE.view.seed ? seed + 1 : seed;
}

void add_row() {
    const walk_row row = walk_measure(PAGE.steps.walk);
    const double values[ROW_VALUES] = {static_cast<double>(PAGE.view.frame),
                                       static_cast<double>(row.near_dung),
                                       row.mean_dung,
                                       row.median_dung,
                                       row.mean_eater,
                                       static_cast<double>(row.reached)};
    std::vector<double>& rows = PAGE.rows;
    rows.insert(rows.end(), values, values + ROW_VALUES);
    if (rows.size() > MAX_ROWS * ROW_VALUES) {
        std::size_t kept = 0;
        for (std::size_t i = 0; i < rows.size() / ROW_VALUES; i += 2, ++kept) {
            std::copy_n(rows.begin() + static_cast<std::ptrdiff_t>(i * ROW_VALUES), ROW_VALUES,
                        rows.begin() + static_cast<std::ptrdiff_t>(kept * ROW_VALUES));
        }
        rows.resize(kept * ROW_VALUES);
        ++PAGE.rows_epoch;
    }
    ++PAGE.rows_version;
    PAGE.last_row = PAGE.view.frame + 1;
}

// Starts `run` at frame 0 at `pace`; false when it could not be drawn.
bool begin(const page_run& run, std::int64_t pace) {
    use_graphics_backend(CANVAS_ROWS);
    // As the lab's commands do: the chosen values in place after the ten draws.
    CHOSEN = run.choice;
    const std::uint64_t seed = run.seed ? *run.seed : new_seed();
    if (!start_run(PAGE.steps, seed, run.choice)) {
        PAGE.message = "the page has no canvas to draw on";
        return false;
    }
    PAGE.running = true;
    PAGE.run = run;
    PAGE.run.seed = seed;
    viewer& view = PAGE.view;
    view = viewer{};
    view.seed = seed;
    view.pace = pace;
    view.run_up_to = run.stop_frame.value_or(0);
    view.paused = run.stop_frame == 0u;
    PAGE.sample_every =
        std::max<std::uint64_t>(1, (view.run_up_to + ROWS_ON_THE_WAY - 1) / ROWS_ON_THE_WAY);
    viewer_begin(view, now_ns());
    PAGE.rows.clear();
    ++PAGE.rows_version;
    ++PAGE.rows_epoch;
    PAGE.last_row = 0;
    const int values[9] = {BEGINX,
                           BEGINY,
                           SHITX,
                           SHITY,
                           ENEMYX,
                           ENEMYY,
                           PIXNUMBER,
                           static_cast<int>(std::lround(HUNGRY * 10.0)),
                           static_cast<int>(std::lround(FEAR * 10.0))};
    std::copy(values, values + 9, PAGE.drawn);
    return true;
}

// A refused fragment: its valid values go to the fields; a run on screen stays, paused.
int refuse(const page_run& run, std::string message) {
    PAGE.message = std::move(message);
    // The start asked for is done with: a new seed is not kept for a later start.
    PAGE.view.restart = false;
    PAGE.view.new_seed = false;
    if (PAGE.running) {
        viewer_pause(PAGE.view, now_ns());
    } else {
        PAGE.run = run;
    }
    return 0;
}

const char* text(std::string value) {
    PAGE.text = std::move(value);
    return PAGE.text.c_str();
}

// A key as KeyboardEvent.key names it, as the neutral key press the viewer's map reads: the
// character it types (a letter as without Shift), or what the key is.
struct named_key {
    std::string_view key;
    key_name name;
};
constexpr named_key NAMED[] = {{"Escape", key_name::ESCAPE},  {"Enter", key_name::ENTER},
                               {"Tab", key_name::TAB},        {"Backspace", key_name::BACKSPACE},
                               {"ArrowLeft", key_name::LEFT}, {"ArrowRight", key_name::RIGHT},
                               {"ArrowUp", key_name::UP},     {"ArrowDown", key_name::DOWN}};

key_press key_of(std::string_view key, bool keypad) {
    for (const named_key& n : NAMED) {
        if (n.key == key) {
            return key_press{n.name, 0, keypad};
        }
    }
    // One character of UTF-8: a key that types it.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(key[i]); };
    char32_t c = 0;
    if (key.size() == 1 && byte(0) < 0x80) {
        c = byte(0) >= 'A' && byte(0) <= 'Z' ? byte(0) - 'A' + 'a' : byte(0);
    } else if (key.size() == 2 && (byte(0) & 0xe0) == 0xc0) {
        c = static_cast<char32_t>((byte(0) & 0x1f) << 6 | (byte(1) & 0x3f));
    } else if (key.size() == 3 && (byte(0) & 0xf0) == 0xe0) {
        c = static_cast<char32_t>((byte(0) & 0x0f) << 12 | (byte(1) & 0x3f) << 6 |
                                  (byte(2) & 0x3f));
    } else {
        return key_press{key_name::OTHER, 0, keypad};
    }
    return key_press{key_name::CHARACTER, c, keypad};
}

// The rung of the pace ladder at `index`, 1 frame a second first, unpaced last.
std::int64_t rung(int index) {
    std::int64_t pace = 1;
    for (int i = 0; i < index && pace != UNPACED; ++i) {
        pace = faster(pace);
    }
    return pace;
}

} // namespace

} // namespace flyswarm

using namespace flyswarm;

extern "C" {

// Starts the run a fragment describes (its frame and pace too): 1 when started, 0 when a value
// is refused (page_message says which and why; nothing of it runs).
int page_start(const char* fragment) {
    page_run run;
    std::string message = read_fragment(fragment, run);
    if (!message.empty()) {
        return refuse(run, std::move(message));
    }
    PAGE.message.clear();
    return begin(run, run.pace.value_or(DEFAULT_PACE)) ? 1 : 0;
}

// Starts the run of the fields (seed and scenario values, as a fragment) at frame 0 and at the
// pace in force; a new seed when one was asked for (n, "new seed") or the seed is empty.
int page_restart(const char* fields) {
    page_run run;
    std::string message = read_fragment(fields, run);
    if (!message.empty()) {
        return refuse(run, std::move(message));
    }
    if (PAGE.view.new_seed) {
        run.seed.reset();
    }
    run.stop_frame.reset();
    PAGE.message.clear();
    const std::int64_t pace = PAGE.running ? PAGE.view.pace : run.pace.value_or(DEFAULT_PACE);
    return begin(run, pace) ? 1 : 0;
}

// A key of the page, as KeyboardEvent.key names it, and whether of the keypad; what is left
// for the script to do.
int page_key(const char* key, int keypad) {
    viewer& view = PAGE.view;
    const viewer_command command = command_of(key_of(key, keypad != 0));
    if (!PAGE.running || command == viewer_command::OTHER) {
        return NOT_MINE;
    }
    viewer_key(view, command, now_ns());
    if (view.quit) {
        view.quit = false; // the page stays: q and Esc pause it
        viewer_pause(view, now_ns());
    }
    if (view.save) {
        view.save = false;
        return SAVE;
    }
    if (view.help) {
        view.help = false;
        return HELP;
    }
    return view.restart || view.new_seed ? RESTART : DONE;
}

// The pause button: as Space. "Copy link": a pause (a run that is paused stays so).
void page_pause_button() {
    page_key(" ", 0);
}
void page_pause() {
    if (PAGE.running) {
        viewer_pause(PAGE.view, now_ns());
    }
}

// "new seed": as n, also when nothing runs (after a refused fragment).
int page_new_seed_button() {
    if (PAGE.running) {
        return page_key("n", 0);
    }
    PAGE.view.new_seed = true;
    return RESTART;
}

// The pace slider: its number of rungs, the rung of the pace in force (the nearest at or above
// it), and a rung chosen.
int page_rungs() {
    int count = 1;
    while (rung(count - 1) != UNPACED) {
        ++count;
    }
    return count;
}
int page_rung() {
    const int count = page_rungs();
    for (int i = 0; i < count; ++i) {
        const std::int64_t pace = rung(i);
        if (pace == PAGE.view.pace || pace == UNPACED ||
            (PAGE.view.pace != UNPACED && pace > PAGE.view.pace)) {
            return i;
        }
    }
    return count - 1;
}
void page_set_rung(int index) {
    if (PAGE.running) {
        viewer_repace(PAGE.view, rung(index), now_ns());
    }
}

// Runs the frames that are due, for at most `slice_ms`; the ms until more are due, -1 for
// none until a key or a control.
double page_tick(double slice_ms) {
    if (!PAGE.running || PAGE.hidden) {
        return -1;
    }
    viewer& view = PAGE.view;
    const std::uint64_t now = now_ns();
    const std::uint64_t until = now + static_cast<std::uint64_t>(slice_ms * 1e6);
    const std::uint64_t due = viewer_target(view, now);
    const bool on_the_way = view.run_up_to != 0;
    while (view.frame < due) {
        advance(PAGE.steps, 1);
        viewer_ran(view, 1);
        if (on_the_way && view.frame % PAGE.sample_every == 0) {
            add_row();
        }
        if ((view.frame & 63) == 0 && now_ns() >= until) {
            break;
        }
    }
    viewer_arrive(view, now_ns());
    const std::uint64_t wait = viewer_wait_ns(view, now_ns());
    return wait == UINT64_MAX ? -1.0 : static_cast<double>(wait) * 1e-6;
}

// Takes the picture when it changed, with a row of numbers for it: 1 when it did (the title,
// the status and the link changed too); page_picture_box and page_picture_rgba give it.
int page_show() {
    if (!PAGE.running || !PAGE.view.changed) {
        return 0;
    }
    const pixel_box box = canvas_changes(&PAGE.rgba);
    const bool none = box_empty(box);
    PAGE.picture[0] = none ? 0 : box.x0;
    PAGE.picture[1] = none ? 0 : box.y0;
    PAGE.picture[2] = none ? 0 : box.x1 - box.x0 + 1;
    PAGE.picture[3] = none ? 0 : box.y1 - box.y0 + 1;
    if (PAGE.last_row != PAGE.view.frame + 1) {
        add_row();
    }
    PAGE.view.changed = false;
    return 1;
}

// The rows plotted (ROW_VALUES each): their count, the values, and a number that changes with
// them.
int page_row_count() {
    return static_cast<int>(PAGE.rows.size() / ROW_VALUES);
}
const double* page_rows() {
    return PAGE.rows.data();
}
int page_rows_version() {
    return PAGE.rows_version;
}
int page_rows_epoch() {
    return PAGE.rows_epoch;
}

// The picture page_show took: where its box of changes lies in the canvas (x, y, width and
// height; a width of 0 when no pixel changed) and its pixels, RGBA, the box's width a row.
const int* page_picture_box() {
    return PAGE.picture;
}
const std::uint32_t* page_picture_rgba() {
    return PAGE.rgba;
}

// The keys the viewer acts on, as KeyboardEvent.key names them, as JSON: {"keys": [...],
// "keypad": [...]}, those of the main keyboard and those of the keypad. The page's thread
// decides with it, at once, which keys are not the browser's; the viewer then acts on them.
// A key the viewer reads is named or types one character, and every one it acts on is ASCII.
const char* page_keys() {
    std::string out = "{";
    for (const int keypad : {0, 1}) {
        out += keypad ? ",\"keypad\":[" : "\"keys\":[";
        bool first = true;
        const auto add = [&](std::string_view key) {
            if (command_of(key_of(key, keypad != 0)) == viewer_command::OTHER) {
                return;
            }
            out += first ? "\"" : ",\"";
            for (const char c : key) {
                out += c == '"' || c == '\\' ? std::string{'\\', c} : std::string{c};
            }
            out += '"';
            first = false;
        };
        for (const named_key& named : NAMED) {
            add(named.key);
        }
        for (char c = ' '; c <= '~'; ++c) {
            add(std::string_view(&c, 1));
        }
        out += ']';
    }
    return text(out + "}");
}

// The run's flies where they stand now, one "x,y" line each in fly order ("" when nothing
// runs): what the tests compare with the lab's trace and the Python module.
const char* page_flies() {
    std::string out;
    for (int i = 1; PAGE.running && i <= PIXNUMBER; ++i) {
        out += std::to_string(PIXELS[i].X) + ',' + std::to_string(PIXELS[i].Y) + '\n';
    }
    return text(std::move(out));
}

// "Download CSV": the rows plotted, as `flyswarm-lab stats` writes them for a run to the last
// of their frames.
const char* page_csv() {
    csv_row row;
    stats_header(row);
    std::string out(row.text, row.size);
    const std::size_t count = PAGE.rows.size() / ROW_VALUES;
    const auto last =
        count == 0 ? 0 : static_cast<std::uint64_t>(PAGE.rows[(count - 1) * ROW_VALUES]);
    csv_row fields;
    csv_clear(fields);
    csv_run_fields(fields, PAGE.view.seed, last, PAGE.run.choice);
    for (std::size_t i = 0; i < count; ++i) {
        const double* r = &PAGE.rows[i * ROW_VALUES];
        const walk_row numbers{static_cast<int>(r[1]), r[2], r[3], r[4], static_cast<int>(r[5])};
        stats_row(row, fields, static_cast<std::uint64_t>(r[0]), numbers);
        out.append(row.text, row.size);
    }
    return text(std::move(out));
}

const char* page_csv_name() {
    return text("flyswarm-seed-" + std::to_string(PAGE.view.seed) + "-stats.csv");
}

int page_running() {
    return PAGE.running ? 1 : 0;
}
int page_paused() {
    return PAGE.running && PAGE.view.paused ? 1 : 0;
}
double page_frame() {
    return static_cast<double>(PAGE.view.frame);
}

const char* page_message() {
    return PAGE.message.c_str();
}

// The viewer's title for the picture on screen.
const char* page_title() {
    char title[192];
    viewer_title(PAGE.view, title);
    return text(title);
}

// The viewer's status line: the run and the numbers of `stats` for the picture on screen.
const char* page_status() {
    char line[256];
    status_text(PAGE.view, walk_measure(PAGE.steps.walk), line, sizeof line);
    return text(line);
}

// "60 frames/s" or "unpaced".
const char* page_pace_text() {
    char pace[32];
    pace_text(PAGE.view.pace, pace);
    return text(pace);
}

// The fragment of the picture on screen: the seed, the chosen values, the frame on screen and
// the pace in force. The replay link and the address bar say it.
const char* page_link() {
    return text(fragment_text(PAGE.view.seed, PAGE.run.choice, PAGE.view.frame, PAGE.view.pace));
}

// The slider's spoken value: "60 frames a second" or "unpaced".
const char* page_pace_words() {
    const std::int64_t pace = PAGE.view.pace;
    return text(pace == UNPACED
                    ? "unpaced"
                    : std::to_string(pace) + (pace == 1 ? " frame" : " frames") + " a second");
}

// What the picture shows, for those who cannot see it: the scenario and the frame.
const char* page_picture_label() {
    if (!PAGE.running) {
        return text("nothing drawn");
    }
    const int* d = PAGE.drawn;
    return text("the arena of seed " + std::to_string(PAGE.view.seed) + " at frame " +
                std::to_string(PAGE.view.frame) + ": " + std::to_string(d[6]) + " flies from " +
                std::to_string(d[0]) + "," + std::to_string(d[1]) + ", the dung at " +
                std::to_string(d[2]) + "," + std::to_string(d[3]) + ", the fly-eater at " +
                std::to_string(d[4]) + "," + std::to_string(d[5]) + ", hunger 0." +
                std::to_string(d[7]) + ", fear 0." + std::to_string(d[8]));
}

// On the way to a frame: "to frame N: x %", "" otherwise.
const char* page_progress() {
    const viewer& view = PAGE.view;
    if (!PAGE.running || view.run_up_to == 0) {
        return text("");
    }
    const auto percent = static_cast<int>(static_cast<double>(view.frame) * 100.0 /
                                          static_cast<double>(view.run_up_to));
    return text("to frame " + std::to_string(view.run_up_to) + ": " + std::to_string(percent) +
                " %");
}

// "stop here": the way to a frame ends where it is, paused.
void page_stop() {
    if (PAGE.running && PAGE.view.run_up_to != 0) {
        viewer_pause(PAGE.view, now_ns());
    }
}

// A hidden page runs no frames; shown again, a paced run goes on from where it was rather
// than catching up the time it was hidden.
void page_hidden(int hidden) {
    PAGE.hidden = hidden != 0;
    if (!PAGE.hidden && PAGE.running) {
        viewer_repace(PAGE.view, PAGE.view.pace, now_ns());
    }
}

// The name "Save PNG" gives the picture on screen.
const char* page_png_name() {
    return text("flyswarm-seed-" + std::to_string(PAGE.view.seed) + "-frame-" +
                std::to_string(PAGE.view.frame) + ".png");
}

// A field's value: the chosen value ("" when drawn); the seed of the run.
const char* page_field(const char* key) {
    if (std::string_view(key) == "seed") {
        return text(PAGE.run.seed ? std::to_string(*PAGE.run.seed) : "");
    }
    return text(choice_text(PAGE.run.choice, key));
}

// What the run drew for a field ("154,376", "300", "0.5"); "" when nothing is drawn.
const char* page_drawn(const char* key) {
    if (!PAGE.running) {
        return text("");
    }
    const std::string_view k = key;
    const int* d = PAGE.drawn;
    const auto point = [](int x, int y) { return std::to_string(x) + "," + std::to_string(y); };
    return text(k == "start"    ? point(d[0], d[1])
                : k == "dung"   ? point(d[2], d[3])
                : k == "eater"  ? point(d[4], d[5])
                : k == "flies"  ? std::to_string(d[6])
                : k == "hunger" ? "0." + std::to_string(d[7])
                : k == "fear"   ? "0." + std::to_string(d[8])
                                : std::string());
}

} // extern "C"
