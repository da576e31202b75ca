// SPDX-License-Identifier: MIT
// The viewer's `s` key: the picture on screen as flyswarm-S-N.png in the current folder, written
// by record's PNG writer under a temporary name and renamed when whole. A save that fails says
// why and leaves the viewer running.
#pragma once

#include <cstdint>
#include <string>

namespace flyswarm {

// The file name for the picture after `frame` frames of the run with `seed`.
std::string saved_picture_name(std::uint64_t seed, std::uint64_t frame);

// Writes the framebuffer to `name`. False, with the reason in `error`, when it could not.
bool save_picture(const std::string& name, std::string& error);

} // namespace flyswarm
