// SPDX-License-Identifier: MIT
// The worker processes and the parent's in-order hand-over. Each result is one fixed-size
// message, smaller than PIPE_BUF, so the workers' writes to the one pipe never interleave.
#include "lab/sweep/workers.hpp"

#include "lab/commands.hpp"
#include "lab/fail.hpp"
#include "lab/signals.hpp"
#include "platform/clock.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <poll.h>
#include <sched.h>
#include <string>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace flyswarm {

namespace {

struct work_message {
    std::uint64_t index;
    std::uint64_t size;
    char text[WORK_TEXT];
};
static_assert(sizeof(work_message) <= PIPE_BUF, "a result must reach the parent in one write");

using job_counter = std::atomic<std::uint64_t>;
static_assert(job_counter::is_always_lock_free, "the counter is shared between processes");

constexpr int POLL_MS = 100;
// How long stopped or busy workers get to end on SIGTERM before SIGKILL.
constexpr std::uint64_t STOP_GRACE_NS = 200'000'000;

// The workers still running; one pool at a time, so that lab_fail can stop it.
struct worker_pool {
    std::vector<pid_t> running;
};

worker_pool POOL;

bool write_whole(int fd, const void* data, std::size_t size) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = write(fd, bytes, size);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

// 1 for a whole message, 0 at the end of the pipe, -1 on an error.
int read_message(int fd, work_message& message) {
    char* bytes = reinterpret_cast<char*>(&message);
    std::size_t got = 0;
    while (got < sizeof message) {
        const ssize_t n = read(fd, bytes + got, sizeof message - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return -1;
        }
        if (n == 0) {
            return got == 0 ? 0 : -1;
        }
        got += static_cast<std::size_t>(n);
    }
    return 1;
}

[[noreturn]] void work_in_child(int out, job_counter& next, std::uint64_t end,
                                const work_job& job) {
    // A worker ends at once on a signal and owns none of the parent's temporary files.
    for (const int number : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
        std::signal(number, SIG_DFL);
    }
    forget_all_temporaries();
    work_message message{};
    for (;;) {
        const std::uint64_t index = next.fetch_add(1);
        if (index >= end) {
            _exit(0);
        }
        std::memset(&message, 0, sizeof message);
        message.index = index;
        message.size = job(index, message.text);
        if (message.size > WORK_TEXT || !write_whole(out, &message, sizeof message)) {
            _exit(1);
        }
    }
}

std::string describe_status(int status) {
    if (WIFSIGNALED(status)) {
        return "a worker process was killed by signal " + std::to_string(WTERMSIG(status));
    }
    return "a worker process ended with status " + std::to_string(WEXITSTATUS(status));
}

bool is_stop_signal(int status) {
    return WIFSIGNALED(status) &&
           (WTERMSIG(status) == SIGINT || WTERMSIG(status) == SIGTERM ||
            WTERMSIG(status) == SIGHUP);
}

// Reaps whichever workers have ended, without waiting (or waiting for one, with `block`).
// Returns what the first one that ended badly says, or nothing. One waitpid(-1) call per ended
// worker, however many run.
std::string reap(bool block) {
    std::string failure;
    while (!POOL.running.empty()) {
        int status = 0;
        const pid_t got = waitpid(-1, &status, block ? 0 : WNOHANG);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        const auto it = std::find(POOL.running.begin(), POOL.running.end(), got);
        if (it == POOL.running.end()) {
            continue; // not one of ours
        }
        POOL.running.erase(it);
        const bool clean = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        // Ctrl-C reaches the workers too: that is a stop, not a failure.
        if (!clean && failure.empty() && !(is_stop_signal(status) && lab_interrupted())) {
            failure = describe_status(status);
        }
        block = false;
    }
    return failure;
}

// Ends every running worker in bounded time, also one that is stopped (SIGSTOP, a terminal's
// Ctrl-Z): SIGTERM and SIGCONT, a short grace, then SIGKILL. Their unfinished jobs are lost.
void stop() {
    for (const pid_t pid : POOL.running) {
        kill(pid, SIGTERM);
        kill(pid, SIGCONT);
    }
    const std::uint64_t deadline = monotonic_ns() + STOP_GRACE_NS;
    while (!POOL.running.empty() && monotonic_ns() < deadline) {
        reap(false);
        if (!POOL.running.empty()) {
            poll(nullptr, 0, 5);
        }
    }
    for (const pid_t pid : POOL.running) {
        kill(pid, SIGKILL);
    }
    while (!POOL.running.empty()) {
        const std::size_t before = POOL.running.size();
        reap(true);
        if (POOL.running.size() == before) {
            POOL.running.clear(); // none of them can be waited for any more
        }
    }
}

} // namespace

void stop_workers() {
    if (!POOL.running.empty()) {
        stop();
    }
}

int default_workers() {
    if (const char* slurm = std::getenv("SLURM_CPUS_PER_TASK"); slurm != nullptr) {
        const std::string_view text(slurm);
        int cpus = 0;
        const bool digits = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
            return c >= '0' && c <= '9';
        });
        const auto parsed = std::from_chars(text.data(), text.data() + text.size(), cpus);
        if (!digits || parsed.ec != std::errc{} || cpus < 1 || cpus > MAX_WORKERS) {
            lab_fail(LAB_USAGE, "SLURM_CPUS_PER_TASK must be a number from 1 to " +
                                    std::to_string(MAX_WORKERS) + " when set, not '" +
                                    std::string(text.substr(0, 40)) + "'");
        }
        return cpus;
    }
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    int cpus = 0;
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
        cpus = CPU_COUNT(&allowed);
    }
    if (cpus <= 0) {
        const long online = sysconf(_SC_NPROCESSORS_ONLN);
        cpus = online > 0 ? static_cast<int>(std::min<long>(online, MAX_WORKERS)) : 1;
    }
    return std::min(cpus, MAX_WORKERS);
}

work_outcome run_workers(int workers, std::uint64_t first, std::uint64_t end,
                         const work_job& job, const work_result& result, const work_tick& tick) {
    if (first >= end) {
        return {work_end::done, {}};
    }
    // A parent that fails leaves no worker behind.
    on_lab_fail(stop_workers);
    void* shared = mmap(nullptr, sizeof(job_counter), PROT_READ | PROT_WRITE,
                        MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    int fds[2];
    if (shared == MAP_FAILED || pipe(fds) != 0) {
        lab_fail(LAB_FAILED, std::string("cannot start the workers: ") + std::strerror(errno));
    }
    auto* next = new (shared) job_counter(first);

    const std::uint64_t jobs = end - first;
    const auto count = static_cast<std::uint64_t>(workers) < jobs
                           ? static_cast<std::size_t>(workers)
                           : static_cast<std::size_t>(jobs);
    // What a worker inherits of the parent's buffers must not be written twice.
    std::fflush(nullptr);
    const pid_t parent = getpid();
    POOL.running.clear();
    for (std::size_t i = 0; i < count; ++i) {
        const pid_t pid = fork();
        if (pid < 0) {
            const int error = errno;
            next->store(end);
            lab_fail(LAB_FAILED, std::string("cannot start the workers: ") + std::strerror(error));
        }
        if (pid == 0) {
            // A worker dies with its parent, also when the parent is killed outright; the
            // parent may have gone already before the request was made.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != parent) {
                _exit(1);
            }
            POOL.running.clear(); // the parent's pool is not this worker's to stop
            close(fds[0]);
            work_in_child(fds[1], *next, end, job);
        }
        POOL.running.push_back(pid);
    }
    close(fds[1]);

    std::map<std::uint64_t, std::string> waiting; // finished ahead of the job order
    std::uint64_t handed = first;
    std::uint64_t finished = 0;
    work_message message{};
    const auto take = [&](const work_message& m) {
        ++finished;
        waiting.emplace(m.index, std::string(m.text, m.size));
        for (auto it = waiting.begin(); it != waiting.end() && it->first == handed;
             it = waiting.erase(it)) {
            result(it->first, it->second);
            ++handed;
        }
    };

    work_outcome outcome{work_end::done, {}};
    while (handed < end) {
        if (lab_interrupted()) {
            outcome.end = work_end::interrupted;
            break;
        }
        pollfd ready{fds[0], POLLIN, 0};
        const int polled = poll(&ready, 1, POLL_MS);
        if (polled > 0) {
            const int got = read_message(fds[0], message);
            if (got == 1) {
                take(message);
            } else {
                // Every worker is gone and jobs are missing: the statuses say why.
                std::string failure = reap(true);
                while (!POOL.running.empty() && failure.empty()) {
                    failure = reap(true);
                }
                if (lab_interrupted() && failure.empty()) {
                    outcome.end = work_end::interrupted;
                } else {
                    outcome = {work_end::failed,
                               failure.empty() ? "the workers ended before the last job"
                                               : failure};
                }
                break;
            }
        }
        if (std::string failure = reap(false); !failure.empty()) {
            outcome = {work_end::failed, failure};
            break;
        }
        tick(finished);
    }
    next->store(end);
    stop();
    // Results already in the pipe still count; the pipe ends once no worker is left.
    while (handed < end && read_message(fds[0], message) == 1) {
        take(message);
    }
    close(fds[0]);
    munmap(shared, sizeof(job_counter));
    return outcome;
}

} // namespace flyswarm
