// SPDX-License-Identifier: MIT
#include "lab/out/output_file.hpp"

#include "lab/commands.hpp"
#include "lab/out/progress.hpp"
#include "lab/signals.hpp"
#include "lab/sweep/workers.hpp"
#include "lab/words/usage.hpp"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace flyswarm {

namespace {

// Opens, completes and discards the lab's output files. open_output sorts a target into a
// descriptor, a device or pipe, or a file; the file gets a temporary name, and an empty
// `temporary` tells the later calls that the output is written in place. commit_output flushes,
// syncs, closes and renames, while abandon_output closes and unlinks. A temporary is registered
// once it exists and forgotten after its rename or unlink, so that lab_fail can remove what is
// left. The flock taken on it is what stale_temporaries tests to tell a leftover from a file in
// use.
constexpr const char* TEMPORARY_SUFFIX = ".XXXXXX"; // mkstemp's six letters and digits
constexpr int MAX_LINKS = 40;                       // as the kernel allows

// Turns an errno value into text for the public overload. The qualified name is needed: inside
// this namespace the plain one finds only this function.
[[noreturn]] void cannot_write(const std::string& target, int error) {
    flyswarm::cannot_write(target, std::strerror(error));
}

// The descriptor that /dev/stdout, /dev/stderr, /dev/fd/N or /proc/self/fd/N names: these are
// the lab's own descriptors, not files to replace.
std::optional<int> named_descriptor(const std::string& path) {
    if (path == "/dev/stdout") {
        return STDOUT_FILENO;
    }
    if (path == "/dev/stderr") {
        return STDERR_FILENO;
    }
    for (const std::string prefix : {"/dev/fd/", "/proc/self/fd/"}) {
        // At most nine digits are accepted, so the largest value, 999999999, still fits an int; a
        // longer number is treated as an ordinary path.
        if (path.size() > prefix.size() && path.size() <= prefix.size() + 9 &&
            path.compare(0, prefix.size(), prefix) == 0) {
            int fd = 0;
            for (std::size_t i = prefix.size(); i < path.size(); ++i) {
                if (path[i] < '0' || path[i] > '9') {
                    return std::nullopt;
                }
                fd = fd * 10 + (path[i] - '0');
            }
            return fd;
        }
    }
    return std::nullopt;
}

// The path with its last component's symbolic links followed, also a link to a file that does
// not exist yet: the temporary file goes beside the real file and the link stays a link.
std::string follow_links(const std::string& target) {
    std::string path = target;
    for (int hops = 0; hops < MAX_LINKS; ++hops) {
        struct stat link {};
        if (lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) {
            return path;
        }
        char to[PATH_MAX];
        // readlink adds no terminator, so the string below is built from the returned size.
        const ssize_t size = readlink(path.c_str(), to, sizeof to - 1);
        if (size <= 0) {
            return path;
        }
        const std::string next(to, static_cast<std::size_t>(size));
        const std::size_t slash = path.rfind('/');
        // A relative link is read from the folder that holds it: out/a.png pointing to b.png gives
        // out/b.png. An absolute one replaces the whole path.
        path =
            next[0] == '/' || slash == std::string::npos ? next : path.substr(0, slash + 1) + next;
    }
    // Reached only after MAX_LINKS links in a row, as when links point at each other in a circle.
    cannot_write(target, ELOOP);
}

// Takes over `fd`: it is closed here if no stream can be made, and otherwise by commit_output
// through `owned`. errno is saved first because close may change it.
output_file in_place(const std::string& target, int fd) {
    std::FILE* stream = fdopen(fd, "wb");
    if (stream == nullptr) {
        const int error = errno;
        close(fd);
        cannot_write(target, error);
    }
    return output_file{target, {}, target, stream, true};
}

// Standard output uses the process's own stream, so text already buffered there keeps its place,
// and it is not marked for closing. Other descriptors are duplicated to 3 or above, so that
// closing the copy leaves the original open.
output_file on_descriptor(const std::string& target, int fd) {
    if (fd == STDOUT_FILENO) {
        return output_file{target, {}, target, stdout, false};
    }
    const int copy = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (copy < 0) {
        cannot_write(target, errno);
    }
    return in_place(target, copy);
}

// Matches the base name, a dot and six letters or digits: for a.png, a.png.Ab3xYz (5 + 1 + 6
// characters) matches and a.png.tmp does not.
bool is_temporary_of(const std::string& name, const std::string& base) {
    const std::size_t letters = std::strlen(TEMPORARY_SUFFIX) - 1;
    if (name.size() != base.size() + 1 + letters || name.compare(0, base.size(), base) != 0 ||
        name[base.size()] != '.') {
        return false;
    }
    for (std::size_t i = base.size() + 1; i < name.size(); ++i) {
        const char c = name[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) {
            return false;
        }
    }
    return true;
}

} // namespace

// std::exit does not unwind the stack, so no caller gets to clean up and it has to happen here.
// Workers are stopped before the temporaries go, and the bar is wiped before the message is
// printed on the same terminal.
void lab_fail(int status, const std::string& message) {
    stop_workers();
    remove_temporaries();
    progress_wipe();
    std::fflush(stdout);
    // A path may hold line breaks or escape sequences: the line stays one printable line.
    std::fprintf(stderr, "flyswarm-lab: %s\n", one_line(message).c_str());
    std::exit(status);
}

void cannot_write(const std::string& target, const std::string& cause) {
    lab_fail(LAB_USAGE, cannot_write_line(target, cause));
}

output_file open_output(const std::string& target, bool allow_stdout) {
    if (target == "-" && allow_stdout) {
        return on_descriptor(target, STDOUT_FILENO);
    }
    if (target.empty()) {
        lab_fail(LAB_USAGE, "an output path may not be empty");
    }
    if (const auto fd = named_descriptor(target)) {
        return on_descriptor(target, *fd);
    }
    const std::string resolved = follow_links(target);
    struct stat existing {};
    // A failing stat is no error here: the target may simply not exist yet, and any real obstacle
    // shows when the temporary file is created.
    if (stat(resolved.c_str(), &existing) == 0) {
        if (S_ISDIR(existing.st_mode)) {
            cannot_write(target, "it is a directory");
        }
        if (!S_ISREG(existing.st_mode)) {
            // A device or a pipe: written as it is (a pipe waits for its reader, as a shell's
            // redirection does); a socket cannot be opened and is refused.
            const int fd = open(resolved.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
            if (fd < 0) {
                cannot_write(target, errno);
            }
            return in_place(target, fd);
        }
    }
    std::string temporary = resolved + TEMPORARY_SUFFIX;
    // Replaces the X's inside the string, so `temporary` holds the real name from here on. Being
    // beside the resolved target keeps both on one file system, which rename needs.
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        cannot_write(target, errno);
    }
    remember_temporary(temporary.c_str());
    // Held while this lab runs (and its workers): a temporary file that nobody holds was left
    // by a lab that was killed.
    flock(fd, LOCK_EX | LOCK_NB);
    // mkstemp makes the file private; the output gets the usual mode under the user's umask.
    const mode_t mask = umask(0);
    // The mask can only be read by setting it, so it is put back at once. A mask of 022 gives mode
    // 0644.
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    std::FILE* stream = fdopen(fd, "wb");
    if (stream == nullptr) {
        const int error = errno;
        close(fd);
        unlink(temporary.c_str());
        forget_temporary(temporary.c_str());
        cannot_write(target, error);
    }
    return output_file{target, temporary, resolved, stream, true};
}

void commit_output(output_file& file) {
    // Nothing to rename for output written in place. A stream that is not owned is only flushed,
    // so standard output stays usable.
    if (file.temporary.empty()) {
        bool written = std::fflush(file.stream) == 0 && !std::ferror(file.stream);
        int error = errno;
        if (file.owned) {
            // fclose stands first in the expression so that it runs even when the flush has
            // failed.
            written = std::fclose(file.stream) == 0 && written;
            error = written ? 0 : (error != 0 ? error : errno);
            file.stream = nullptr;
        }
        if (!written) {
            cannot_write(file.target, error);
        }
        return;
    }
    // Synced before the rename, so that after a crash the target's name does not stand for data
    // that never reached the disk.
    const bool written = std::fflush(file.stream) == 0 && !std::ferror(file.stream) &&
                         fsync(fileno(file.stream)) == 0;
    // Kept before fclose, which may overwrite errno.
    const int error = errno;
    const bool closed = std::fclose(file.stream) == 0;
    file.stream = nullptr;
    // The temporary is still registered here, so lab_fail removes it, and an older file under the
    // target's name is untouched.
    if (!written || !closed) {
        cannot_write(file.target, written ? errno : error);
    }
    if (std::rename(file.temporary.c_str(), file.resolved.c_str()) != 0) {
        cannot_write(file.target, errno);
    }
    // Only after the rename: forgotten earlier, the file would stay behind if the rename failed.
    forget_temporary(file.temporary.c_str());
}

// Does nothing for output written in place, since bytes already sent to a device or pipe cannot be
// taken back.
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

// Only lists the paths and deletes nothing. Targets that never get a temporary by their name, such
// as "-" or /dev/fd/N, give an empty list, as does a folder that cannot be opened.
std::vector<std::string> stale_temporaries(const std::string& target) {
    std::vector<std::string> stale;
    if (target == "-" || target.empty() || named_descriptor(target)) {
        return stale;
    }
    const std::string resolved = follow_links(target);
    const std::size_t slash = resolved.rfind('/');
    // The folder keeps its trailing slash, so an entry's name can be appended directly.
    const std::string folder = slash == std::string::npos ? "." : resolved.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? resolved : resolved.substr(slash + 1);
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) {
        return stale;
    }
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (!is_temporary_of(name, base)) {
            continue;
        }
        const std::string path = slash == std::string::npos ? name : folder + name;
        // O_NOFOLLOW refuses a symbolic link that happens to have a matching name.
        const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        struct stat file {};
        // Getting the lock without waiting shows that no running lab holds the file; one still in
        // use makes flock fail at once and is skipped. Files of other users are left out. The
        // close below drops the lock again.
        if (fstat(fd, &file) == 0 && S_ISREG(file.st_mode) && file.st_uid == geteuid() &&
            flock(fd, LOCK_EX | LOCK_NB) == 0) {
            stale.push_back(path);
        }
        close(fd);
    }
    closedir(dir);
    return stale;
}

} // namespace flyswarm
