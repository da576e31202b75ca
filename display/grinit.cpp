// SPDX-License-Identifier: MIT
// Graphics start-up.
#include "display/setup.hpp"

#include "platform/graphics.hpp"

namespace flyswarm {

std::int16_t GRDR, GRMODE;

void GRINIT() {
    DETECTGRAPH(GRDR, GRMODE);
    // The empty path means the working directory; our graphics layer loads no driver file.
    INITGRAPH(GRDR, GRMODE, "");
}

} // namespace flyswarm
