// SPDX-License-Identifier: MIT
// The page back end. The program's frame loop runs unchanged: the keyboard test, when a picture
// is due, shows the framebuffer and yields to the browser (the module is built with Asyncify,
// which suspends the loop there and resumes it after one task of the page), and takes the keys
// that arrived meanwhile. Only this file calls the browser, through EM_JS.
#include "platform/canvas.hpp"

#include "platform/clock.hpp"
#include "platform/keyboard.hpp"
#include "platform/present.hpp"
#include "platform/startup.hpp"

#include <emscripten/em_js.h>
#include <emscripten/emscripten.h>

#include <algorithm>
#include <cstdint>

namespace flyswarm {

namespace {

// A picture about 60 times a second, as the window shows it.
constexpr std::uint64_t PRESENT_INTERVAL_NS = 16'000'000;

struct canvas_state {
    bool keys;                                        // the program's: keys end the run
    std::uint64_t next_present;                       // monotonic ns
    std::uint32_t colours[16];                        // the palette as RGBA bytes
    std::uint32_t rgba[SCREEN_HEIGHT * SCREEN_WIDTH]; // the picture as the canvas takes it
    bool whole;                                       // CANVAS_ROWS: the next picture is whole
    std::uint8_t taken[SCREEN_HEIGHT * SCREEN_WIDTH]; // CANVAS_ROWS: the picture last taken
};

canvas_state CANVAS_STATE;

} // namespace

} // namespace flyswarm

// The browser's side. Kept in Module so that two modules on one page never share it. Written
// as JavaScript, which the C++ formatter would break.
// clang-format off
EM_JS(int, page_has_canvas, (), { return document.getElementById('screen') ? 1 : 0; });

EM_JS(void, page_open_canvas, (int width, int height, int keys), {
    const canvas = document.getElementById('screen');
    canvas.width = width;
    canvas.height = height;
    canvas.style.imageRendering = 'pixelated';
    Module.flyContext = canvas.getContext('2d', {alpha : false});
    // The picture's fit in the canvas's box, in device pixels (flyswarm_canvas_fit).
    const fit = () => {
        const box = canvas.parentElement.getBoundingClientRect();
        const ratio = window.devicePixelRatio || 1;
        const size = _flyswarm_canvas_fit(Math.floor(box.width * ratio),
                                          Math.floor(box.height * ratio), ratio);
        canvas.style.width = Math.floor(size / 65536) / ratio + 'px';
        canvas.style.height = (size % 65536) / ratio + 'px';
    };
    fit();
    Module.flyFit = fit;
    window.addEventListener('resize', fit);
    if (!keys) {
        return;
    }
    // 0: a keystroke, 1: the break request (Ctrl+Pause). Modifiers and lock keys alone are none.
    Module.flyKeys = [];
    const alone = new Set([ 'Shift', 'Control', 'Alt', 'AltGraph', 'Meta', 'OS', 'Super',
                            'Hyper', 'Fn', 'FnLock', 'CapsLock', 'NumLock', 'ScrollLock',
                            'Symbol', 'SymbolLock' ]);
    Module.flyOnKey = (event) => {
        if (alone.has(event.key)) {
            return;
        }
        const brk = event.ctrlKey && (event.code === 'Pause' || event.key === 'Pause' ||
                                      event.key === 'Cancel');
        Module.flyKeys.push(brk ? 1 : 0);
        event.preventDefault();
    };
    Module.flyOnTap = (event) => {
        Module.flyKeys.push(0);
        event.preventDefault();
    };
    window.addEventListener('keydown', Module.flyOnKey);
    canvas.addEventListener('pointerdown', Module.flyOnTap);
});

EM_JS(void, page_close_canvas, (), {
    window.removeEventListener('resize', Module.flyFit);
    // A port that listens is kept alive by the browser, and with it this module: closed, the
    // run's module can go.
    if (Module.flyChannel) {
        Module.flyChannel.port1.close();
        Module.flyChannel = null;
    }
    if (Module.flyOnKey) {
        window.removeEventListener('keydown', Module.flyOnKey);
        document.getElementById('screen').removeEventListener('pointerdown', Module.flyOnTap);
    }
});

EM_JS(void, page_put_picture, (const std::uint32_t* rgba, int width, int height), {
    const pixels = new Uint8ClampedArray(HEAPU8.buffer, rgba, width * height * 4);
    Module.flyContext.putImageData(new ImageData(pixels, width, height), 0, 0);
});

EM_JS(void, page_set_title, (const char* utf8), { document.title = UTF8ToString(utf8); });

// -1: none waiting; 0: a keystroke; 1: the break request.
EM_JS(int, page_take_key, (), {
    return Module.flyKeys && Module.flyKeys.length ? Module.flyKeys.shift() : -1;
});

// One task of the page: its input, its timers and its painting run, then the loop goes on. A
// message to ourselves, unlike a timer, is not held back by the browser's minimum delay, nor
// by a hidden tab: so the loop itself waits while the page is hidden.
EM_ASYNC_JS(void, page_yield, (), {
    // A hidden page runs no frames: the run waits here, where it was, until it is shown again.
    if (document.hidden) {
        await new Promise((resume) => {
            const shown = () => {
                if (!document.hidden) {
                    document.removeEventListener('visibilitychange', shown);
                    resume();
                }
            };
            document.addEventListener('visibilitychange', shown);
        });
    }
    if (!Module.flyChannel) {
        Module.flyChannel = new MessageChannel();
    }
    await new Promise((resume) => {
        Module.flyChannel.port1.onmessage = () => resume();
        Module.flyChannel.port2.postMessage(0);
    });
});

// clang-format on

namespace flyswarm {

namespace {

void set_colours() {
    if (CANVAS_STATE.colours[0] == 0) {
        rgba_colours(CANVAS_STATE.colours); // black is opaque: never 0 once set
    }
}

void put_picture() {
    set_colours();
    const std::uint8_t* rows = framebuffer_rows();
    for (int y = 0; y < SCREEN_HEIGHT; ++y) {
        palette_row(rows + y * SCREEN_WIDTH, SCREEN_WIDTH, SCREEN_WIDTH, 0, SCREEN_WIDTH - 1,
                    CANVAS_STATE.colours, CANVAS_STATE.rgba + y * SCREEN_WIDTH);
    }
    page_put_picture(CANVAS_STATE.rgba, SCREEN_WIDTH, SCREEN_HEIGHT);
}

void take_keys() {
    for (int key = page_take_key(); key >= 0; key = page_take_key()) {
        key_arrived(key == 1);
    }
}

// Run by KEYPRESSED once per frame: one clock read, and the picture and the page's turn only
// when they are due.
void poll() {
    const std::uint64_t now = monotonic_ns();
    if (now < CANVAS_STATE.next_present) {
        return;
    }
    put_picture();
    page_yield();
    take_keys();
    CANVAS_STATE.next_present = monotonic_ns() + PRESENT_INTERVAL_NS;
}

bool detect() {
    return page_has_canvas() != 0;
}

bool open() {
    page_open_canvas(SCREEN_WIDTH, SCREEN_HEIGHT, CANVAS_STATE.keys ? 1 : 0);
    CANVAS_STATE.next_present = 0;
    if (CANVAS_STATE.keys) {
        set_key_source(poll);
    }
    return true;
}

// The last picture stays on the page.
void close() {
    put_picture();
    page_close_canvas();
    set_key_source(nullptr);
}

void title(const char* utf8) {
    page_set_title(utf8);
}

} // namespace

// Called by the page's script when the space around the canvas changes: the picture's size on
// the page in device pixels (fit_picture_on_page), as its width times 65536 plus its height.
extern "C" EMSCRIPTEN_KEEPALIVE int flyswarm_canvas_fit(int box_w, int box_h, double ratio) {
    const picture_rect fit = fit_picture_on_page(box_w, box_h, ratio, SCREEN_WIDTH, SCREEN_HEIGHT);
    return fit.w * 65536 + fit.h;
}

const graphics_backend CANVAS = {detect, open, close, title};

namespace {

bool rows_detect() {
    return true;
}

bool rows_open() {
    CANVAS_STATE.whole = true;
    return true;
}

void rows_close() {}

} // namespace

const graphics_backend CANVAS_ROWS = {rows_detect, rows_open, rows_close, nullptr};

pixel_box canvas_changes(const std::uint32_t** rgba) {
    set_colours();
    const std::uint8_t* now = framebuffer_rows();
    const pixel_box box = CANVAS_STATE.whole
                              ? pixel_box{0, 0, SCREEN_WIDTH - 1, SCREEN_HEIGHT - 1}
                              : changed_box(CANVAS_STATE.taken, now, SCREEN_WIDTH, SCREEN_HEIGHT);
    CANVAS_STATE.whole = false;
    *rgba = CANVAS_STATE.rgba;
    if (box_empty(box)) {
        return box;
    }
    const int width = box.x1 - box.x0 + 1;
    for (int y = box.y0; y <= box.y1; ++y) {
        const std::uint8_t* row = now + y * SCREEN_WIDTH;
        palette_row(row, SCREEN_WIDTH, SCREEN_WIDTH, box.x0, box.x1, CANVAS_STATE.colours,
                    CANVAS_STATE.rgba + (y - box.y0) * width);
        std::copy_n(row + box.x0, width, CANVAS_STATE.taken + y * SCREEN_WIDTH + box.x0);
    }
    return box;
}

// The program's start-up in a page: no signals and no watchdog; the page's canvas and keys.
void platform_start() {
    CANVAS_STATE.keys = true;
    use_graphics_backend(CANVAS);
}

} // namespace flyswarm
