// SPDX-License-Identifier: MIT
// The lab's file writers when things go wrong: a PNG that libpng refuses names libpng's reason
// and a failed write its cause; the viewer's saved picture says why it could not be opened,
// written or closed and renames nothing into place; a CSV row never grows past its buffer; the
// value parsers read nothing past their text.
#include "lab/out/png_file.hpp"
#include "lab/out/saved_picture.hpp"
#include "lab/run/csv_row.hpp"
#include "lab/run/scenario_values.hpp"
#include "lab/words/options.hpp"
#include "platform/graphics.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <memory>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace flyswarm {
namespace {

// Runs `body` in a child process (limits and filters stay there) and gives its wait status;
// the body reports a failure on standard error and with exit status 1.
int in_child(const std::function<int()>& body) {
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        _exit(body());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

int report(const char* what, const std::string& detail) {
    std::fprintf(stderr, "%s: %s\n", what, detail.c_str());
    return 1;
}

// An empty folder of its own, which the child works in.
struct scratch_folder {
    std::string path;
    scratch_folder() {
        char name[] = "/tmp/flyswarm-lab-files-XXXXXX";
        path = mkdtemp(name);
    }
    ~scratch_folder() {
        if (DIR* dir = opendir(path.c_str())) {
            while (const dirent* entry = readdir(dir)) {
                const std::string name = entry->d_name;
                if (name != "." && name != "..") {
                    unlink((path + "/" + name).c_str());
                }
            }
            closedir(dir);
        }
        rmdir(path.c_str());
    }
    std::vector<std::string> names() const {
        std::vector<std::string> found;
        if (DIR* dir = opendir(path.c_str())) {
            while (const dirent* entry = readdir(dir)) {
                const std::string name = entry->d_name;
                if (name != "." && name != "..") {
                    found.push_back(name);
                }
            }
            closedir(dir);
        }
        return found;
    }
};

TEST(PngFile, AFailureNamesLibpngsReason) {
    std::vector<std::uint8_t> screen(16, 0);
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    std::string error;
    EXPECT_FALSE(write_png(out, screen.data(), 0, 4, 1, error)); // no width: libpng refuses
    std::fclose(out);
    EXPECT_NE(error, "libpng failed");
    EXPECT_NE(error.find("IHDR"), std::string::npos) << error;
}

TEST(PngFile, AFailedWriteNamesItsCause) {
    std::FILE* out = std::fopen("/dev/full", "wb");
    ASSERT_NE(out, nullptr);
    std::setvbuf(out, nullptr, _IONBF, 0); // each write reaches the device
    std::string error;
    EXPECT_FALSE(write_png(out, framebuffer_rows(), SCREEN_WIDTH, SCREEN_HEIGHT, 1, error));
    std::fclose(out);
    EXPECT_EQ(error, std::strerror(ENOSPC));
}

TEST(SavedPicture, AFolderThatCannotBeOpenedGivesTheReason) {
    scratch_folder folder;
    std::string error;
    EXPECT_FALSE(save_picture(folder.path + "/missing/flyswarm-1-2.png", error));
    EXPECT_EQ(error, std::strerror(ENOENT));
    EXPECT_TRUE(folder.names().empty());
}

TEST(SavedPicture, AFileSizeLimitFailsTheSaveAndLeavesNoFile) {
    scratch_folder folder;
    const int status = in_child([&folder] {
        std::signal(SIGXFSZ, SIG_IGN); // as the lab does from its start
        const rlimit limit{64, RLIM_INFINITY};
        setrlimit(RLIMIT_FSIZE, &limit);
        std::string error;
        if (save_picture(folder.path + "/flyswarm-1-2.png", error)) {
            return report("saved", "past the file-size limit");
        }
        return error == std::strerror(EFBIG) ? 0 : report("error", error);
    });
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(folder.names().empty());
}

// close() of one descriptor fails with EIO, as it may on a full quota or a network file system.
bool fail_close_of(int fd) {
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_close, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(fd), 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EIO),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

TEST(SavedPicture, AFailedCloseFailsTheSaveAndRenamesNothing) {
    scratch_folder folder;
    constexpr int NO_FILTER = 77;
    const int status = in_child([&folder] {
        // The temporary file gets the lowest free descriptor: its close is made to fail.
        const int next = open("/dev/null", O_RDONLY);
        close(next);
        if (!fail_close_of(next)) {
            return NO_FILTER;
        }
        std::string error;
        if (save_picture(folder.path + "/flyswarm-1-2.png", error)) {
            return report("saved", "although its close failed");
        }
        return error == std::strerror(EIO) ? 0 : report("error", error);
    });
    if (WIFEXITED(status) && WEXITSTATUS(status) == NO_FILTER) {
        GTEST_SKIP() << "no seccomp filter here";
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(folder.names().empty());
}

// A row, with a fenced area after it.
struct fenced_row {
    csv_row row;
    unsigned char fence[64];
};

// Fields of every length near the buffer's size: each row is either ended within its buffer or
// refused with the lab's internal error, never written past its end.
TEST(CsvRow, NeverGrowsPastItsBuffer) {
    for (const bool crlf : {false, true}) {
        for (std::size_t length = sizeof(csv_row::text) - 40; length <= sizeof(csv_row::text) + 8;
             ++length) {
            const int status = in_child([crlf, length] {
                CSV.crlf = crlf;
                auto fenced = std::make_unique<fenced_row>();
                std::memset(fenced->fence, 0xA5, sizeof fenced->fence);
                const std::string field(length, 'x');
                csv_row& row = fenced->row;
                // Each field accepted leaves room for a comma and the line end: the next write
                // is never past the buffer (right after it lies the row's own size).
                const auto room_left = [&row] { return row.size + 3 <= sizeof row.text; };
                csv_clear(row);
                csv_text(row, field.substr(0, length / 2));
                const bool first = room_left();
                csv_text(row, field.substr(length / 2));
                const bool second = room_left();
                csv_empty(row);
                if (!first || !second || !room_left()) {
                    return report("row", "no room left to end it");
                }
                csv_end(row);
                for (const unsigned char c : fenced->fence) {
                    if (c != 0xA5) {
                        return report("row", "written past its buffer");
                    }
                }
                if (fenced->row.size > sizeof fenced->row.text) {
                    return report("row", "longer than its buffer");
                }
                return 0;
            });
            const bool ended = WIFEXITED(status) && WEXITSTATUS(status) == 0;
            const bool refused = WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT;
            EXPECT_TRUE(ended || refused) << "length " << length << ", crlf " << crlf;
        }
    }
}

// The parsers on texts that end right after what they read, in a buffer of exactly their size.
TEST(Parsers, ReadNothingPastTheirText) {
    for (const char* text : {"0.", "0", ".", "1,", "0.1,", "5,", "-", "0.9", "12"}) {
        const std::size_t size = std::strlen(text);
        const std::unique_ptr<char[]> exact(new char[size]);
        std::memcpy(exact.get(), text, size);
        const std::string_view view(exact.get(), size);
        static_cast<void>(parse_tenths(view));
        static_cast<void>(parse_flies(view));
        static_cast<void>(parse_point(view));
        static_cast<void>(parse_seed(view));
        static_cast<void>(parse_seed_or_title(view));
    }
    EXPECT_TRUE(parse_tenths("0.").empty());
    EXPECT_EQ(parse_tenths("0.9"), std::vector<int>{9});
    EXPECT_FALSE(parse_point("5,").has_value());
}

} // namespace
} // namespace flyswarm
