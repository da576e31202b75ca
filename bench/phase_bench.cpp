// SPDX-License-Identifier: MIT
// The step and the frame of 499 flies in the two phases of a run: while the swarm spreads from
// the start point, and once it has settled around the dung. Each phase starts from a state saved
// at a fixed frame count, and every block of frames starts from that same state again, so a
// faster build is timed on the same work. The variants take turns within each round, so that the
// load of a shared machine falls on all of them alike; medians and minima are reported.
//   phase_bench [--rounds N] [--frames N] [--only TEXT] [--phase NAME] [--json FILE]
//   phase_bench --check
// --only keeps the variants whose names contain TEXT, and the plain ones; --phase times that
// phase alone (for instruction counts: callgrind of two runs that differ in --frames). --check
// times nothing: from both saved states it runs every build of the frame (today's and the old
// one's) and PIXSTEP fly by fly against the plain step and says whether each fly's weights, the
// flies, the generator and the picture are the same after every frame (status 1 when not); the
// page's build, which has no test framework, is held to the plain step this way under node.
#include "bench/old_step.hpp"
#include "display/experiment.hpp"
#include "display/setup.hpp"
#include "lab/run/walk_stats.hpp"
#include "model/model.hpp"
#include "platform/graphics.hpp"
#include "tests/reference/plain_step.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace flyswarm {
namespace {

constexpr std::uint64_t SEED = 21;
constexpr int FLIES = 499;

struct phase {
    const char* name;
    int at_frame; // where its saved state is taken
    std::vector<PIXOBJECT> flies;
    generator random;
    std::vector<std::uint8_t> screen;
    double draws_a_step; // over the blocks timed
    int near_dung;       // flies within 1 px of the dung at the saved state
};

struct variant {
    std::string name;
    void (*frame)();
    step_clone clone;
    std::vector<double> ns_a_fly[2] = {}; // by phase
};

void save(phase& p) {
    p.flies.assign(&PIXELS[1], &PIXELS[1] + PIXNUMBER);
    p.random = RANDOM;
    const std::uint8_t* rows = framebuffer_rows();
    p.screen.assign(rows, rows + SCREEN_WIDTH * SCREEN_HEIGHT);
    p.near_dung = 0;
    for (const PIXOBJECT& fly : p.flies) {
        p.near_dung += DISTANCESHIT(fly.X, fly.Y) <= 1 ? 1 : 0;
    }
}

void restore(const phase& p) {
    std::copy(p.flies.begin(), p.flies.end(), &PIXELS[1]);
    RANDOM = p.random;
}

// The frame without its paints: the step of every fly, as the frame batches it.
void steps_batched() {
    for (int first = 1; first <= PIXNUMBER; first += STEP_BATCH) {
        step_flies(&PIXELS[first], std::min(STEP_BATCH, PIXNUMBER - first + 1));
    }
}
void steps_pixstep() {
    for (int i = 1; i <= PIXNUMBER; ++i) {
        PIXSTEP(PIXELS[i]);
    }
}
void steps_plain() {
    for (int i = 1; i <= PIXNUMBER; ++i) {
        plain_step(PIXELS[i]);
    }
}
// The frame and the walk numbers after it, as the doors that need them every frame count them.
walk_tracker WALK;
void frame_walk() {
    draw_frame();
    walk_frame(WALK);
}

// What a frame leaves, compared by --check after every frame.
struct frame_state {
    std::array<std::uint64_t, 4> generator;
    std::uint64_t draws;
    std::uint64_t flies_hash;
    std::uint64_t screen_hash;
    bool operator==(const frame_state&) const = default;
};

std::uint64_t hash_bytes(const void* data, std::size_t bytes) {
    const auto* p = static_cast<const unsigned char*>(data);
    std::uint64_t h = 1469598103934665603ULL;
    for (std::size_t i = 0; i < bytes; ++i) {
        h = (h ^ p[i]) * 1099511628211ULL;
    }
    return h;
}

frame_state state_now() {
    frame_state s{};
    std::memcpy(s.generator.data(), RANDOM.state, sizeof RANDOM.state);
    s.draws = RANDOM.draws;
    s.flies_hash = hash_bytes(&PIXELS[1], sizeof(PIXOBJECT) * static_cast<std::size_t>(PIXNUMBER));
    s.screen_hash = hash_bytes(framebuffer_rows(), SCREEN_WIDTH * SCREEN_HEIGHT);
    return s;
}

void restore_screen(const phase& p) {
    for (int y = 0; y < SCREEN_HEIGHT; ++y) {
        for (int x = 0; x < SCREEN_WIDTH; ++x) {
            PUTPIXEL(static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
                     p.screen[static_cast<std::size_t>(y * SCREEN_WIDTH + x)]);
        }
    }
}

// Every fly's eight weights as bit patterns, in the order the flies step: the plain frame
// writes them, the others are compared with them as they go.
struct weights_seen {
    std::vector<std::uint64_t> words;
    std::size_t at = 0;
    std::size_t first_difference = SIZE_MAX; // fly step
};
weights_seen WEIGHTS;

void compare_weights(const double (&VER)[9]) {
    for (int k = 1; k <= 8; ++k) {
        std::uint64_t w;
        std::memcpy(&w, &VER[k], sizeof w);
        if (WEIGHTS.first_difference == SIZE_MAX &&
            (WEIGHTS.at >= WEIGHTS.words.size() || WEIGHTS.words[WEIGHTS.at] != w)) {
            WEIGHTS.first_difference = WEIGHTS.at / 8;
        }
        ++WEIGHTS.at;
    }
}

void plain_frame_keeping_weights() {
    for (int I = 1; I <= PIXNUMBER; ++I) {
        PIXOBJECT& fly = PIXELS[I];
        PUTPIXEL(fly.X, fly.Y, 0);
        plain_step(fly);
        for (int k = 1; k <= 8; ++k) {
            std::uint64_t w;
            std::memcpy(&w, &DIRECTIONS[k].VER, sizeof w);
            WEIGHTS.words.push_back(w);
        }
        PUTPIXEL(fly.X, fly.Y, static_cast<std::uint16_t>(fly.COLOR));
    }
    SETCOLOR(SHITCOLOR);
    CIRCLE(SHITX, SHITY, SHITRAD);
}

// --check: every build of the frame, and PIXSTEP fly by fly, against the plain frame.
int check(phase (&phases)[2], int frames) {
    const step_clone chosen = current_step_clone();
    int failed = 0;
    for (const phase& p : phases) {
        restore(p);
        restore_screen(p);
        WEIGHTS = {};
        std::vector<frame_state> expected;
        for (int f = 0; f < frames; ++f) {
            plain_frame_keeping_weights();
            expected.push_back(state_now());
        }
        struct stepping {
            std::string name;
            void (*frame)();
            step_clone clone;
        };
        std::vector<stepping> steppings;
        for (const step_clone clone : STEP_CLONES) {
            if (step_clone_available(clone)) {
                steppings.push_back({step_clone_name(clone), draw_frame, clone});
                steppings.push_back(
                    {std::string("old_") + step_clone_name(clone), old_draw_frame, clone});
            }
        }
        steppings.push_back({"PIXSTEP", pixstep_frame, chosen});
        for (const stepping& s : steppings) {
            use_step_clone(s.clone);
            old_use_step_clone(s.clone);
            restore(p);
            restore_screen(p);
            WEIGHTS.at = 0;
            WEIGHTS.first_difference = SIZE_MAX;
            set_weights_hook(compare_weights);
            old_set_weights_hook(compare_weights);
            int differs_at = -1;
            for (int f = 0; f < frames && differs_at < 0; ++f) {
                s.frame();
                if (!(state_now() == expected[static_cast<std::size_t>(f)]) ||
                    WEIGHTS.first_difference != SIZE_MAX) {
                    differs_at = f;
                }
            }
            set_weights_hook(nullptr);
            old_set_weights_hook(nullptr);
            if (differs_at < 0) {
                std::printf("check %-9s %-12s the same as the plain step in %d frames\n", p.name,
                            s.name.c_str(), frames);
            } else {
                std::printf("check %-9s %-12s DIFFERS from the plain step in frame %d\n", p.name,
                            s.name.c_str(), differs_at + 1);
                failed = 1;
            }
        }
    }
    use_step_clone(chosen);
    return failed;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}
double minimum(const std::vector<double>& v) {
    return *std::min_element(v.begin(), v.end());
}

int run(int argc, char** argv) {
    int rounds = 21;
    int frames = 200;
    const char* json = nullptr;
    const char* only = "";
    const char* only_phase = "";
    bool checking = false;
    for (int i = 1; i < argc; i += 2) {
        if (std::strcmp(argv[i], "--check") == 0) {
            checking = true;
            --i;
            continue;
        }
        if (i + 1 == argc) {
            std::fprintf(stderr, "phase_bench: %s needs a value\n", argv[i]);
            return 2;
        }
        if (std::strcmp(argv[i], "--rounds") == 0) {
            rounds = std::max(1, std::atoi(argv[i + 1]));
        } else if (std::strcmp(argv[i], "--frames") == 0) {
            frames = std::max(1, std::atoi(argv[i + 1]));
        } else if (std::strcmp(argv[i], "--only") == 0) {
            only = argv[i + 1];
        } else if (std::strcmp(argv[i], "--phase") == 0) {
            only_phase = argv[i + 1];
        } else if (std::strcmp(argv[i], "--json") == 0) {
            json = argv[i + 1];
        } else {
            std::fprintf(stderr, "usage: phase_bench [--rounds N] [--frames N] [--only TEXT] "
                                 "[--phase NAME] [--json FILE] | --check\n");
            return 2;
        }
    }

    use_graphics_backend(HEADLESS);
    RANDOMSEED(SEED);
    INPUTVARIABLES();
    PIXNUMBER = FLIES;
    draw_setup();
    INITDIRECTIONS();
    INITPIXELS();
    phase phases[2] = {{"spreading", 1000, {}, {}, {}, 0, 0}, {"settled", 30000, {}, {}, {}, 0, 0}};
    int frame = 0;
    for (phase& p : phases) {
        for (; frame < p.at_frame; ++frame) {
            draw_frame();
        }
        save(p);
    }
    if (checking) {
        const int failed = check(phases, 100);
        CLOSEGRAPH();
        return failed;
    }

    std::vector<variant> variants;
    for (const step_clone clone : STEP_CLONES) {
        if (step_clone_available(clone)) {
            variants.push_back({std::string("frame_") + step_clone_name(clone), draw_frame, clone});
            variants.push_back(
                {std::string("frame_old_") + step_clone_name(clone), old_draw_frame, clone});
        }
    }
    variants.push_back({"frame_pixstep", pixstep_frame, step_clone::baseline});
    variants.push_back({"frame_plain", plain_frame, step_clone::baseline});
    for (const step_clone clone : STEP_CLONES) {
        if (step_clone_available(clone)) {
            variants.push_back(
                {std::string("step_") + step_clone_name(clone), steps_batched, clone});
        }
    }
    variants.push_back({"step_pixstep", steps_pixstep, step_clone::baseline});
    variants.push_back({"step_plain", steps_plain, step_clone::baseline});
    walk_start(WALK);
    variants.push_back({std::string("frame_walk_") + step_clone_name(current_step_clone()),
                        frame_walk, current_step_clone()});

    std::erase_if(variants, [&](const variant& v) {
        return v.name.find(only) == std::string::npos && v.name.find("plain") == std::string::npos;
    });

    const step_clone chosen = current_step_clone();
    for (int r = 0; r < rounds; ++r) {
        for (int ph = 0; ph < 2; ++ph) {
            if (*only_phase != '\0' && std::strcmp(only_phase, phases[ph].name) != 0) {
                continue;
            }
            // The order turns with the round, so that no variant always follows the same one.
            for (std::size_t i = 0; i < variants.size(); ++i) {
                variant& v = variants[(i + static_cast<std::size_t>(r)) % variants.size()];
                use_step_clone(v.clone);
                old_use_step_clone(v.clone);
                restore(phases[ph]);
                const std::uint64_t draws_before = RANDOM.draws;
                const auto start = std::chrono::steady_clock::now();
                for (int f = 0; f < frames; ++f) {
                    v.frame();
                }
                const auto ns = std::chrono::duration<double, std::nano>(
                                    std::chrono::steady_clock::now() - start)
                                    .count();
                v.ns_a_fly[ph].push_back(ns / frames / FLIES);
                phases[ph].draws_a_step =
                    static_cast<double>(RANDOM.draws - draws_before) / frames / FLIES;
            }
        }
    }
    use_step_clone(chosen);
    CLOSEGRAPH();

    std::printf("seed %llu, %d flies; %d rounds of %d frames a variant and phase, from the same "
                "state each\n",
                static_cast<unsigned long long>(SEED), FLIES, rounds, frames);
    std::printf("  builds of the step this CPU runs:");
    for (const step_clone clone : STEP_CLONES) {
        if (step_clone_available(clone)) {
            std::printf(" %s", step_clone_name(clone));
        }
    }
    std::printf("\n");
    for (const phase& p : phases) {
        std::printf("  %-9s from frame %5d: %3d flies within 1 px of the dung, %.3f draws a step\n",
                    p.name, p.at_frame, p.near_dung, p.draws_a_step);
    }
    std::printf("%-20s %-9s %10s %10s %10s\n", "variant", "phase", "median ns", "min ns",
                "/ plain");
    for (int ph = 0; ph < 2; ++ph) {
        for (const variant& v : variants) {
            if (v.ns_a_fly[ph].empty()) {
                continue;
            }
            const bool step = v.name.rfind("step_", 0) == 0;
            const variant& plain =
                *std::find_if(variants.begin(), variants.end(), [&](const variant& w) {
                    return w.name == (step ? "step_plain" : "frame_plain");
                });
            std::printf("%-20s %-9s %10.2f %10.2f %10.2f\n", v.name.c_str(), phases[ph].name,
                        median(v.ns_a_fly[ph]), minimum(v.ns_a_fly[ph]),
                        median(v.ns_a_fly[ph]) / median(plain.ns_a_fly[ph]));
        }
    }
    // Each build's frame against the same build of the step of 2dbcc35, in the same rounds.
    const auto named = [&](const std::string& name) {
        return std::find_if(variants.begin(), variants.end(),
                            [&](const variant& w) { return w.name == name; });
    };
    for (const step_clone clone : STEP_CLONES) {
        const auto now = named(std::string("frame_") + step_clone_name(clone));
        const auto old = named(std::string("frame_old_") + step_clone_name(clone));
        for (int ph = 0; ph < 2 && now != variants.end() && old != variants.end(); ++ph) {
            if (!now->ns_a_fly[ph].empty()) {
                std::printf("frame_%-14s %-9s against the step of 2dbcc35: %4.2f\n",
                            step_clone_name(clone), phases[ph].name,
                            median(now->ns_a_fly[ph]) / median(old->ns_a_fly[ph]));
            }
        }
    }
    // The page's budget: its frame at most 0.7 of its frame at 2dbcc35.
    if (const auto now = named("frame_simd128"), old = named("frame_old_simd128");
        now != variants.end() && old != variants.end()) {
        for (int ph = 0; ph < 2; ++ph) {
            if (!now->ns_a_fly[ph].empty()) {
                const double ratio = median(now->ns_a_fly[ph]) / median(old->ns_a_fly[ph]);
                std::printf("budget %-13s %-9s <= %4.2f of the frame of 2dbcc35: %4.2f, %s\n",
                            "frame_simd128", phases[ph].name, 0.7, ratio,
                            ratio <= 0.7 ? "met" : "MISSED");
            }
        }
    }
    // The budgets of the frame, against the plain frame of the same build and run, in both
    // phases: benchmark targets, not tests.
    const struct {
        const char* variant;
        double of_plain;
    } budgets[] = {{"frame_avx2", 0.25}, {"frame_avx512", 0.12}};
    const auto plain_frame_variant = std::find_if(
        variants.begin(), variants.end(), [](const variant& w) { return w.name == "frame_plain"; });
    for (const auto& b : budgets) {
        for (const variant& v : variants) {
            if (v.name == b.variant && plain_frame_variant != variants.end()) {
                for (int ph = 0; ph < 2; ++ph) {
                    if (v.ns_a_fly[ph].empty()) {
                        continue;
                    }
                    const double ratio =
                        median(v.ns_a_fly[ph]) / median(plain_frame_variant->ns_a_fly[ph]);
                    std::printf("budget %-13s %-9s <= %4.2f of the plain frame: %4.2f, %s\n",
                                b.variant, phases[ph].name, b.of_plain, ratio,
                                ratio <= b.of_plain ? "met" : "MISSED");
                }
            }
        }
    }

    if (json != nullptr) {
        std::FILE* out = std::fopen(json, "w");
        if (out == nullptr) {
            std::fprintf(stderr, "phase_bench: cannot write %s\n", json);
            return 2;
        }
        std::fprintf(out, "{\n  \"seed\": %llu, \"flies\": %d, \"rounds\": %d, \"frames\": %d,\n",
                     static_cast<unsigned long long>(SEED), FLIES, rounds, frames);
        std::fprintf(out, "  \"phases\": [\n");
        for (int ph = 0; ph < 2; ++ph) {
            std::fprintf(out,
                         "    {\"name\": \"%s\", \"at_frame\": %d, \"near_dung\": %d, "
                         "\"draws_a_step\": %.4f}%s\n",
                         phases[ph].name, phases[ph].at_frame, phases[ph].near_dung,
                         phases[ph].draws_a_step, ph == 0 ? "," : "");
        }
        std::fprintf(out, "  ],\n  \"results\": [\n");
        bool first = true;
        for (int ph = 0; ph < 2; ++ph) {
            for (const variant& v : variants) {
                if (v.ns_a_fly[ph].empty()) {
                    continue;
                }
                std::fprintf(out,
                             "%s    {\"variant\": \"%s\", \"phase\": \"%s\", "
                             "\"median_ns_a_fly\": %.3f, \"min_ns_a_fly\": %.3f}",
                             first ? "" : ",\n", v.name.c_str(), phases[ph].name,
                             median(v.ns_a_fly[ph]), minimum(v.ns_a_fly[ph]));
                first = false;
            }
        }
        std::fprintf(out, "\n  ]\n}\n");
        if (std::fclose(out) != 0) {
            std::fprintf(stderr, "phase_bench: cannot write %s\n", json);
            return 2;
        }
    }
    return 0;
}

} // namespace
} // namespace flyswarm

int main(int argc, char** argv) {
    return flyswarm::run(argc, argv);
}
