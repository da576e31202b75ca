// SPDX-License-Identifier: MIT
// flyswarm-lab record: the picture after frame N as a PNG, and a GIF of frames 0, K, 2K, ... N,
// drawn headless by the program's own set-up and frame loop from a seed. No window, no display.
#include "lab/commands.hpp"
#include "lab/gif_file.hpp"
#include "lab/options.hpp"
#include "lab/output_file.hpp"
#include "lab/png_file.hpp"
#include "lab/progress.hpp"
#include "lab/run.hpp"
#include "platform/graphics.hpp"

#include <CLI/CLI.hpp>

#include <cstdint>
#include <string>

namespace flyswarm {

namespace {

// Runs a seeded simulation without a window and saves its pictures. declare_record binds the
// command-line options to the one RECORD object and cmd_record reads them from there, so parsing
// has to come between the two. cmd_record opens the outputs, starts the run and steps through the
// frames, adding the kept ones to the GIF; the PNG is taken from the framebuffer after the last
// frame. An output is committed once its data is complete, and a failure on the way ends in
// lab_fail.
struct record_options {
    std::string seed;
    std::int64_t frames = 0;
    std::string png;
    std::string gif;
    std::int64_t every = 1;
    int delay_ms = 40;
    int scale = 1;
};

// Lives at file scope because CLI11 keeps references to the bound variables and writes them while
// parsing, after declare_record has returned.
record_options RECORD;

} // namespace

CLI::App* declare_record(CLI::App& lab) {
    CLI::App* record = lab.add_subcommand(
        "record", "Write the picture after frame N as a PNG, or frames 0, K, 2K, ... N as a GIF");
    add_seed_option(*record, RECORD.seed, "The run's seed, as flyswarm's window title shows it")
        ->required();
    record->add_option("--frames", RECORD.frames, "N: the frames to run; 0 is the set-up picture")
        ->type_name("N")
        ->required()
        ->check(CLI::Range(std::int64_t{0}, std::int64_t{1'000'000'000'000}));
    record->add_option("--png", RECORD.png, "Write the picture after frame N")->type_name("FILE");
    CLI::Option* gif =
        record->add_option("--gif", RECORD.gif, "Write an animated GIF of frames 0, K, 2K, ... N")
            ->type_name("FILE");
    // The lower bound of 1 also keeps frame % every in cmd_record from dividing by zero;
    // needs(gif) refuses the option without --gif.
    record->add_option("--every", RECORD.every, "K: the GIF keeps every K-th frame (default 1)")
        ->type_name("K")
        ->check(CLI::Range(std::int64_t{1}, std::int64_t{1'000'000'000'000}))
        ->needs(gif);
    record
        ->add_option("--delay", RECORD.delay_ms,
                     "MS: the GIF shows each kept frame this long, in steps of 10 ms (default 40)")
        ->type_name("MS")
        ->check(CLI::Range(20, 655'350))
        ->needs(gif);
    record
        ->add_option("--scale", RECORD.scale,
                     "Pixel-replicate the pictures 1 to 8 times (default 1)")
        ->type_name("S")
        ->check(CLI::Range(1, 8));
    return record;
}

int cmd_record() {
    if (RECORD.png.empty() && RECORD.gif.empty()) {
        lab_fail(LAB_USAGE, "record: say --png FILE, --gif FILE or both");
    }
    const auto frames = static_cast<std::uint64_t>(RECORD.frames);
    const auto every = static_cast<std::uint64_t>(RECORD.every);
    // Both outputs are created before the first frame: a path that cannot be written is told
    // at once, not after a long run.
    output_file png{}, gif{};
    if (!RECORD.png.empty()) {
        png = open_output(RECORD.png, false);
    }
    gif_movie movie{};
    if (!RECORD.gif.empty()) {
        gif = open_output(RECORD.gif, false);
        // GIF delays count hundredths of a second, so the milliseconds are rounded to the nearest
        // ten: 44 gives 49 / 10 = 4 and 45 gives 5. The largest delay, 655350, gives 65535, which
        // just fits the format's 16-bit field.
        if (!gif_start(movie, gif.stream, SCREEN_WIDTH, SCREEN_HEIGHT, RECORD.scale,
                       (RECORD.delay_ms + 5) / 10)) {
            lab_fail(LAB_USAGE, "cannot write " + gif.target + ": " + movie.error);
        }
    }

    start_run(*parse_seed(RECORD.seed));
    progress bar = progress_start("frames", frames);
    // The end test sits between adding the picture and running on, so frame 0 is offered to the
    // GIF and exactly `frames` frames are run. With frames 10 and every 4 the GIF gets frames 0,
    // 4, 8 and 10.
    for (std::uint64_t frame = 0;; ++frame) {
        if (gif.stream != nullptr && (frame % every == 0 || frame == frames) &&
            !gif_add(movie, framebuffer_rows())) {
            lab_fail(LAB_USAGE, "cannot write " + gif.target + ": " + movie.error);
        }
        if (frame == frames) {
            break;
        }
        run_frames(1);
        progress_update(bar, frame + 1);
    }
    progress_end(bar);

    // A null stream means this output was not asked for. The loop left before running another
    // frame, so the framebuffer still shows frame N.
    if (png.stream != nullptr) {
        std::string error;
        if (!write_png(png.stream, framebuffer_rows(), SCREEN_WIDTH, SCREEN_HEIGHT, RECORD.scale,
                       error)) {
            lab_fail(LAB_USAGE, "cannot write " + png.target + ": " + error);
        }
        commit_output(png);
    }
    // The PNG is already in place here, so a GIF that fails to finish does not take it away.
    if (gif.stream != nullptr) {
        if (!gif_finish(movie)) {
            lab_fail(LAB_USAGE, "cannot write " + gif.target + ": " + movie.error);
        }
        commit_output(gif);
    }
    return LAB_OK;
}

} // namespace flyswarm
