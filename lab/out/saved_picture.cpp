// SPDX-License-Identifier: MIT
#include "lab/out/saved_picture.hpp"

#include "lab/out/png_file.hpp"
#include "lab/signals.hpp"
#include "platform/graphics.hpp"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace flyswarm {

// Names a picture by seed and frame, and saves the framebuffer under such a name. save_picture
// writes to a temporary file beside the final one and renames it only after the PNG has been
// written, flushed and closed without error. The temporary is registered from its creation to the
// end of the save, and a failed step leaves its reason in `error` and leads to the unlink.
std::string saved_picture_name(std::uint64_t seed, std::uint64_t frame) {
    // Room for the largest values: 9 + 20 + 1 + 20 + 4 = 54 characters and the terminator.
    char name[64];
    std::snprintf(name, sizeof name, "flyswarm-%" PRIu64 "-%" PRIu64 ".png", seed, frame);
    return name;
}

bool save_picture(const std::string& name, std::string& error) {
    std::string temporary = name + ".XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    remember_temporary(temporary.c_str());
    // mkstemp makes the file private; the picture gets the usual mode under the user's umask.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    std::FILE* out = fdopen(fd, "wb");
    bool saved = out != nullptr;
    if (!saved) {
        error = std::strerror(errno);
        close(fd);
    } else {
        saved = write_png(out, framebuffer_rows(), SCREEN_WIDTH, SCREEN_HEIGHT, 1, error);
        // write_png may succeed with bytes still in the stream's buffer, so a full disk can show
        // only at this flush.
        if (saved && (std::fflush(out) != 0 || std::ferror(out) != 0)) {
            error = std::strerror(errno);
            saved = false;
        }
        // Closed in either case, but a failure here does not replace an earlier reason.
        if (std::fclose(out) != 0 && saved) {
            error = std::strerror(errno);
            saved = false;
        }
    }
    if (saved && std::rename(temporary.c_str(), name.c_str()) != 0) {
        error = std::strerror(errno);
        saved = false;
    }
    if (!saved) {
        unlink(temporary.c_str());
    }
    // Needed on both paths, since the name has been renamed or unlinked by now.
    forget_temporary(temporary.c_str());
    return saved;
}

} // namespace flyswarm
