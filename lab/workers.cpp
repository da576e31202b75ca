// SPDX-License-Identifier: MIT
// The worker processes and the parent's in-order hand-over. Each result is one fixed-size
// message, smaller than PIPE_BUF, so the workers' writes to the one pipe never interleave.
#include "lab/workers.hpp"

#include "lab/commands.hpp"
#include "lab/output_file.hpp"
#include "lab/signals.hpp"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>
#include <new>
#include <poll.h>
#include <string>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace flyswarm {

namespace {

// Spreads a range of numbered jobs over forked children and replays their texts in job order.
// run_workers sets up a shared counter and a pipe and forks; each child claims an index, runs the
// job and writes one message until the counter reaches the end. The parent polls the pipe, holds
// early texts back, and reaps children as it goes, so a bad exit is noticed during the run. An
// interrupt moves the counter to the end, stops the children, and only then drains the pipe.
struct work_message {
    std::uint64_t index;
    std::uint64_t size;
    char text[WORK_TEXT];
};
static_assert(sizeof(work_message) <= PIPE_BUF, "a result must reach the parent in one write");

using job_counter = std::atomic<std::uint64_t>;
// An atomic that needs a lock may keep it in ordinary memory, which fork copies, so it would not
// exclude the other processes.
static_assert(job_counter::is_always_lock_free, "the counter is shared between processes");

// Bounds each wait, so interrupts, ended workers and ticks are handled even while no result
// arrives.
constexpr int POLL_MS = 100;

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
        // The pipe may end only between messages; an end inside one is an error.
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
        // Each index goes to exactly one worker. Every worker that finishes normally overshoots
        // once: with end 10 and 3 workers the counter stops at 13.
        const std::uint64_t index = next.fetch_add(1);
        if (index >= end) {
            // _exit skips the exit handlers and stream buffers inherited from the parent.
            _exit(0);
        }
        // The whole struct is sent, so a short text must not carry the tail of the previous one.
        std::memset(&message, 0, sizeof message);
        message.index = index;
        message.size = job(index, message.text);
        // Status 1 is what reap in the parent turns into LAB_FAILED.
        if (message.size > WORK_TEXT || !write_whole(out, &message, sizeof message)) {
            _exit(1);
        }
    }
}

struct worker_pool {
    std::vector<pid_t> pids;
    std::vector<bool> running;
};

std::string describe_status(int status) {
    if (WIFSIGNALED(status)) {
        return "was killed by signal " + std::to_string(WTERMSIG(status));
    }
    return "ended with status " + std::to_string(WEXITSTATUS(status));
}

// Reaps the workers that have ended; one that ended badly ends the lab.
void reap(worker_pool& pool, bool wait_for_all) {
    for (std::size_t i = 0; i < pool.pids.size(); ++i) {
        if (!pool.running[i]) {
            continue;
        }
        int status = 0;
        const pid_t got = waitpid(pool.pids[i], &status, wait_for_all ? 0 : WNOHANG);
        // 0 means still running under WNOHANG; either way the worker stays marked as running.
        if (got == 0 || (got < 0 && errno == EINTR)) {
            continue;
        }
        // Cleared before the kill loop below, because a reaped pid may already belong to another
        // process.
        pool.running[i] = false;
        // Ctrl-C reaches the workers too: that is a stop, not a failure.
        if (got > 0 && !(WIFEXITED(status) && WEXITSTATUS(status) == 0) && !lab_interrupted()) {
            for (std::size_t j = 0; j < pool.pids.size(); ++j) {
                if (pool.running[j]) {
                    kill(pool.pids[j], SIGKILL);
                }
            }
            lab_fail(LAB_FAILED, "a worker process " + describe_status(status));
        }
    }
}

// Signals all workers before waiting for the first, so they end side by side. Their statuses are
// ignored: death by SIGTERM is expected here.
void stop(worker_pool& pool) {
    for (std::size_t i = 0; i < pool.pids.size(); ++i) {
        if (pool.running[i]) {
            kill(pool.pids[i], SIGTERM);
        }
    }
    for (std::size_t i = 0; i < pool.pids.size(); ++i) {
        if (pool.running[i]) {
            int status = 0;
            while (waitpid(pool.pids[i], &status, 0) < 0 && errno == EINTR) {
            }
            pool.running[i] = false;
        }
    }
}

} // namespace

work_end run_workers(int workers, std::uint64_t first, std::uint64_t end, const work_job& job,
                     const work_result& result, const work_tick& tick) {
    if (first >= end) {
        return work_end::done;
    }
    // Shared memory stays one counter across fork; an ordinary variable would be copied, and every
    // worker would run every job.
    void* shared = mmap(nullptr, sizeof(job_counter), PROT_READ | PROT_WRITE,
                        MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    int fds[2];
    if (shared == MAP_FAILED || pipe(fds) != 0) {
        lab_fail(LAB_FAILED, std::string("cannot start the workers: ") + std::strerror(errno));
    }
    auto* next = new (shared) job_counter(first);

    const std::uint64_t jobs = end - first;
    // The smaller of the two: 8 workers for jobs 3 ... 5 give 3 processes. `workers` must be at
    // least 1, as without a child no job is ever done.
    const auto count = static_cast<std::uint64_t>(workers) < jobs
                           ? static_cast<std::size_t>(workers)
                           : static_cast<std::size_t>(jobs);
    worker_pool pool;
    // What a worker inherits of the parent's buffers must not be written twice.
    std::fflush(nullptr);
    for (std::size_t i = 0; i < count; ++i) {
        const pid_t pid = fork();
        if (pid < 0) {
            // Saved first, since the calls in stop may change errno.
            const int error = errno;
            next->store(end);
            stop(pool);
            lab_fail(LAB_FAILED, std::string("cannot start the workers: ") + std::strerror(error));
        }
        if (pid == 0) {
            // With no reader left but the parent, a worker's write fails if the parent dies
            // instead of blocking forever.
            close(fds[0]);
            work_in_child(fds[1], *next, end, job);
        }
        pool.pids.push_back(pid);
        pool.running.push_back(true);
    }
    // While the parent held a write end, the pipe would never report its end.
    close(fds[1]);

    std::map<std::uint64_t, std::string> waiting; // finished ahead of the job order
    std::uint64_t handed = first;
    std::uint64_t finished = 0;
    work_message message{};
    // Files one text, then hands on the unbroken run from `handed`. From 0, arrivals 2, 0, 1 go: 2
    // waits, 0 is handed on, then 1 releases both 1 and 2.
    const auto take = [&](const work_message& m) {
        ++finished;
        waiting.emplace(m.index, std::string(m.text, m.size));
        for (auto it = waiting.begin(); it != waiting.end() && it->first == handed;
             it = waiting.erase(it)) {
            result(it->first, it->second);
            ++handed;
        }
    };

    work_end outcome = work_end::done;
    while (handed < end) {
        if (lab_interrupted()) {
            outcome = work_end::interrupted;
            break;
        }
        pollfd ready{fds[0], POLLIN, 0};
        const int polled = poll(&ready, 1, POLL_MS);
        // A closed pipe also counts as ready, and the read then returns 0. A poll broken by a
        // signal falls through to the next interrupt check.
        if (polled > 0) {
            const int got = read_message(fds[0], message);
            if (got == 1) {
                take(message);
            } else {
                // Every worker is gone and jobs are missing: the statuses say why.
                reap(pool, true);
                if (lab_interrupted()) {
                    outcome = work_end::interrupted;
                    break;
                }
                // Reached only when no worker ended badly, since reap would have ended the lab.
                lab_fail(LAB_FAILED, "the workers ended before the last job");
            }
        }
        reap(pool, false);
        // Counts texts received, which can run ahead of those handed on.
        tick(finished);
    }
    if (outcome == work_end::interrupted) {
        next->store(end);
        // Nobody reads the pipe during this wait; a worker blocked on a full pipe still ends,
        // because SIGTERM has its default action there.
        stop(pool);
        // Results already in the pipe still count; the pipe ends once no worker is left.
        while (read_message(fds[0], message) == 1) {
            take(message);
        }
    } else {
        // All texts are handed on, but the workers must still be collected, and a bad exit even
        // now fails the lab.
        reap(pool, true);
    }
    close(fds[0]);
    munmap(shared, sizeof(job_counter));
    return outcome;
}

} // namespace flyswarm
