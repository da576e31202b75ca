// SPDX-License-Identifier: MIT
// The set-up drawing, in the order in which later marks cover earlier ones: the fly-eater
// circle over the dung circle, both over the start mark.
#include "display/setup.hpp"

#include "display/cp866.hpp"
#include "model/world.hpp"
#include "platform/graphics.hpp"

namespace flyswarm {

namespace {
constexpr auto BANNER = cp866(u8"Рой мух: говно манит, мухоед пугает. (c) 2026 flyswarm");
static_assert(BANNER.size <= 61, "the banner must end inside the arena's width");
} // namespace

std::string_view banner_text() {
    return BANNER.view();
}

void draw_setup() {
    GRINIT();
    BORDERS();
    SETCOLOR(PIXCOLOR);
    OUTTEXTXY(8, 470, banner_text());
    DRAWLEGEND();
    PUTPIXEL(BEGINX, BEGINY, PIXCOLOR);
    SETCOLOR(SHITCOLOR);
    CIRCLE(SHITX, SHITY, SHITRAD);
    SETCOLOR(ENEMYCOLOR);
    CIRCLE(ENEMYX, ENEMYY, ENEMYRAD);
}

} // namespace flyswarm
