// SPDX-License-Identifier: MIT
// flyswarm-lab record: the picture after frame N as a PNG, and a GIF of frames 0, K, 2K, ... N,
// drawn headless by the program's own set-up and frame loop from a seed. No window, no display.
#include "lab/commands.hpp"
#include "lab/out/gif_file.hpp"
#include "lab/out/output_file.hpp"
#include "lab/out/png_file.hpp"
#include "lab/out/progress.hpp"
#include "lab/run/run.hpp"
#include "lab/words/options.hpp"
#include "lab/words/sampling_options.hpp"
#include "lab/words/scenario_options.hpp"
#include "platform/graphics.hpp"

#include <CLI/CLI.hpp>

#include <cstdint>
#include <filesystem>
#include <string>

namespace flyswarm {

namespace {

struct record_options {
    std::string seed;
    sampling_options sampling; // the GIF's frames; the PNG is frame N
    std::string png;
    std::string gif;
    int delay_ms = 40;
    int scale = 1;
};

record_options RECORD;

seeded_run RUN;

// Both outputs "-", or both the same file: one of them would be lost.
bool same_output(const std::string& a, const std::string& b) {
    const auto standard = [](const std::string& path) {
        return path == "-" || path == "/dev/stdout" || path == "/dev/fd/1";
    };
    if (standard(a) || standard(b)) {
        return standard(a) && standard(b);
    }
    std::error_code error;
    const auto real_a = std::filesystem::weakly_canonical(a, error);
    const auto real_b =
        error ? std::filesystem::path{} : std::filesystem::weakly_canonical(b, error);
    return error ? a == b : real_a == real_b;
}

// Checked with the rest of the command line, so that it gets the same kind of line.
void check_record_outputs() {
    if (RECORD.png.empty() && RECORD.gif.empty()) {
        throw CLI::ValidationError("say --png FILE, --gif FILE or both");
    }
    if (!RECORD.png.empty() && !RECORD.gif.empty() && same_output(RECORD.png, RECORD.gif)) {
        throw CLI::ValidationError("--png and --gif name the same output " + shown(RECORD.gif) +
                                   "; give each its own");
    }
}

} // namespace

CLI::App* declare_record(CLI::App& lab) {
    CLI::App* record = lab.add_subcommand(
        "record", "Write the picture after frame N as a PNG, or frames 0, K, 2K, ... N as a GIF");
    add_seed_option(*record, RECORD.seed, "The run's seed, as flyswarm's window title shows it")
        ->required();
    add_frames_option(*record, RECORD.sampling.frames,
                      "N: the frames to run; 0 is the set-up picture");
    record
        ->add_option("--png", RECORD.png, "Write the picture after frame N; - for standard output")
        ->type_name("FILE");
    CLI::Option* gif =
        record
            ->add_option("--gif", RECORD.gif,
                         "Write an animated GIF of frames 0, K, 2K, ... N; - for standard output")
            ->type_name("FILE");
    add_every_option(*record, RECORD.sampling.every,
                     "K: the GIF keeps every K-th frame (default 1)")
        ->needs(gif);
    add_number_option(
        *record, "--delay", RECORD.delay_ms, 20, 655'350,
        "MS: the GIF shows each kept frame this long, a multiple of 10 ms (default 40)")
        ->type_name("MS")
        ->check(CLI::Validator(
            [](std::string& value) -> std::string {
                // A GIF counts its delays in hundredths of a second.
                return std::stoi(value) % 10 == 0
                           ? std::string{}
                           : "must be a multiple of 10 ms (a GIF counts hundredths of a "
                             "second), not " +
                                 shown(value);
            },
            ""))
        ->needs(gif);
    add_number_option(*record, "--scale", RECORD.scale, 1, 8,
                      "Pixel-replicate the pictures 1 to 8 times (default 1)")
        ->type_name("S");
    add_scenario_choice(*record);
    record->final_callback([] { check_record_outputs(); });
    return record;
}

int cmd_record() {
    const auto frames = static_cast<std::uint64_t>(RECORD.sampling.frames);
    const auto every = static_cast<std::uint64_t>(RECORD.sampling.every);
    // Both outputs are created before the first frame: a path that cannot be written is told
    // at once, not after a long run.
    output_file png{}, gif{};
    if (!RECORD.png.empty()) {
        png = open_output(RECORD.png, true);
    }
    gif_movie movie{};
    if (!RECORD.gif.empty()) {
        gif = open_output(RECORD.gif, true);
        if (!gif_start(movie, gif.stream, SCREEN_WIDTH, SCREEN_HEIGHT, RECORD.scale,
                       RECORD.delay_ms / 10)) {
            cannot_write(gif.target, movie.error);
        }
    }

    start_run(RUN, *parse_seed_or_title(RECORD.seed), CHOSEN);
    progress bar = progress_start("frames", frames);
    sample(
        RUN, frames, every,
        [&](seeded_run&) {
            if (gif.stream != nullptr && !gif_add(movie, framebuffer_rows())) {
                cannot_write(gif.target, movie.error);
            }
        },
        [&bar](seeded_run& run) { progress_update(bar, run.frame); });
    progress_end(bar);

    if (png.stream != nullptr) {
        std::string error;
        if (!write_png(png.stream, framebuffer_rows(), SCREEN_WIDTH, SCREEN_HEIGHT, RECORD.scale,
                       error)) {
            cannot_write(png.target, error);
        }
        commit_output(png);
    }
    if (gif.stream != nullptr) {
        if (!gif_finish(movie)) {
            cannot_write(gif.target, movie.error);
        }
        commit_output(gif);
    }
    return LAB_OK;
}

} // namespace flyswarm
