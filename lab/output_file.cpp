// SPDX-License-Identifier: MIT
#include "lab/output_file.hpp"

#include "lab/commands.hpp"
#include "lab/signals.hpp"
#include "lab/usage.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace flyswarm {

namespace {

// Opens, commits and abandons output files that are written under a temporary name and renamed
// into place. open_output returns either standard output, marked by an empty `temporary`, or a
// stream on a new file beside the target. commit_output or abandon_output then ends it, and both
// look at that mark first. Failures go through lab_fail, which ends the process after removing the
// temporaries still registered.
std::string describe(const std::string& path) {
    return path == "-" ? std::string("standard output") : path;
}

} // namespace

// std::exit does not unwind the stack, so the temporaries are removed here and not by the callers.
void lab_fail(int status, const std::string& message) {
    remove_temporaries();
    std::fflush(stdout);
    // A path may hold line breaks or escape sequences: the line stays one printable line.
    std::fprintf(stderr, "flyswarm-lab: %s\n", one_line(message).c_str());
    std::exit(status);
}

output_file open_output(const std::string& target, bool allow_stdout) {
    if (target == "-" && allow_stdout) {
        return output_file{target, {}, stdout};
    }
    if (target.empty()) {
        lab_fail(LAB_USAGE, "an output path may not be empty");
    }
    struct stat existing {};
    // A failing stat is let through, because a target that does not exist yet is the usual case.
    if (stat(target.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode)) {
        lab_fail(LAB_USAGE, "cannot write " + target + ": it is a directory");
    }
    std::string temporary = target + ".XXXXXX";
    // Fills in the X's in place, so `temporary` is the real name afterwards.
    const int fd = mkstemp(temporary.data());
    if (fd < 0) {
        lab_fail(LAB_USAGE, "cannot write " + target + ": " + std::strerror(errno));
    }
    // From here until the rename or unlink, lab_fail can remove the file.
    remember_temporary(temporary.c_str());
    // mkstemp makes the file private; the output gets the usual mode under the user's umask.
    const mode_t mask = umask(0);
    // Reading the mask means setting it, so the old one is restored at once; 022 gives mode 0644.
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    std::FILE* stream = fdopen(fd, "wb");
    if (stream == nullptr) {
        close(fd);
        lab_fail(LAB_USAGE, "cannot write " + target + ": " + std::strerror(errno));
    }
    return output_file{target, temporary, stream};
}

void commit_output(output_file& file) {
    if (file.temporary.empty()) {
        // Standard output is flushed but not closed, so it can still be used afterwards.
        if (std::fflush(file.stream) != 0 || std::ferror(file.stream)) {
            lab_fail(LAB_USAGE,
                     "cannot write " + describe(file.target) + ": " + std::strerror(errno));
        }
        return;
    }
    // The data is synced before the rename, so that the target's name does not come to stand for
    // contents that a crash could lose.
    const bool written = std::fflush(file.stream) == 0 && !std::ferror(file.stream) &&
                         fsync(fileno(file.stream)) == 0;
    const int error = errno;
    const bool closed = std::fclose(file.stream) == 0;
    file.stream = nullptr;
    if (!written || !closed) {
        lab_fail(LAB_USAGE, "cannot write " + file.target + ": " + std::strerror(error));
    }
    // Replaces an older file in one step: a reader finds either the old contents or the whole new
    // ones.
    if (std::rename(file.temporary.c_str(), file.target.c_str()) != 0) {
        lab_fail(LAB_USAGE, "cannot write " + file.target + ": " + std::strerror(errno));
    }
    forget_temporary(file.temporary.c_str());
}

// Leaves standard output alone, as there is no file to remove. Otherwise the stream is closed if
// still open, and the name is unlinked before it is forgotten.
void abandon_output(output_file& file) {
    if (file.temporary.empty()) {
        return;
    }
    if (file.stream != nullptr) {
        std::fclose(file.stream);
        file.stream = nullptr;
    }
    unlink(file.temporary.c_str());
    forget_temporary(file.temporary.c_str());
}

} // namespace flyswarm
