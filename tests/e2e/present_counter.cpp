// SPDX-License-Identifier: MIT
// Preloaded into the real program by the end-to-end tests: notes the monotonic time of every
// update of the window's surface (every present that reaches the display) and, at the exit,
// writes them, one number of nanoseconds a line, to the file that FLYSWARM_PRESENTS names.
#include <dlfcn.h>
#include <time.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// A plain array: nothing of it is destroyed before the exit writes it. Presents past its end
// (over 18 minutes at 60 a second) are counted, not timed.
constexpr std::size_t MOST = 1 << 16;
std::uint64_t TIMES[MOST];
std::size_t COUNT = 0;

void note() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    if (COUNT < MOST) {
        TIMES[COUNT] = static_cast<std::uint64_t>(now.tv_sec) * 1'000'000'000ULL +
                       static_cast<std::uint64_t>(now.tv_nsec);
    }
    ++COUNT;
}

template <typename F>
F next(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

__attribute__((destructor)) void write_times() {
    const char* path = std::getenv("FLYSWARM_PRESENTS");
    std::FILE* out = path != nullptr ? std::fopen(path, "w") : nullptr;
    if (out == nullptr) {
        return;
    }
    for (std::size_t i = 0; i < COUNT && i < MOST; ++i) {
        std::fprintf(out, "%llu\n", static_cast<unsigned long long>(TIMES[i]));
    }
    std::fclose(out);
}

} // namespace

// The window back end's two ways of sending the surface to the display.
extern "C" int SDL_UpdateWindowSurface(void* window) {
    static const auto real = next<int (*)(void*)>("SDL_UpdateWindowSurface");
    note();
    return real(window);
}

extern "C" int SDL_UpdateWindowSurfaceRects(void* window, const void* rects, int count) {
    static const auto real = next<int (*)(void*, const void*, int)>("SDL_UpdateWindowSurfaceRects");
    note();
    return real(window, rects, count);
}
