// SPDX-License-Identifier: MIT
// The PNG adapter: the framebuffer as a picture of 4-bit indices into the 16-colour palette,
// pixel-replicated `scale` times each way. The only file that speaks libpng.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace flyswarm {

// Writes `screen` (rows of `width` colour indices 0 ... 15, `height` rows) to `out`. False, with
// libpng's reason in `error`, when it could not be written. The colour `transparent`, if one of
// the 16, is stored as fully transparent (the icons); by default every colour is opaque.
bool write_png(std::FILE* out, const std::uint8_t* screen, int width, int height, int scale,
               std::string& error, int transparent = -1);

} // namespace flyswarm
