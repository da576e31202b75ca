// SPDX-License-Identifier: MIT
// Work spread over forked worker processes. The model is one set of globals, so each worker is
// a process of its own: it takes the next job number from a counter that all share, computes
// it, and sends the job's text back through one pipe. The parent hands the texts on in job
// order, whatever order they were finished in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace flyswarm {

// The most text that one job sends back.
inline constexpr std::size_t WORK_TEXT = 1000;

// The most workers a pool starts.
inline constexpr int MAX_WORKERS = 1024;

// Runs in a worker: computes job `index` and writes at most WORK_TEXT bytes to `text`; returns
// how many.
using work_job = std::function<std::size_t(std::uint64_t index, char* text)>;

// Runs in the parent: receives each job's text, in job order.
using work_result = std::function<void(std::uint64_t index, std::string_view text)>;

// Runs in the parent now and then, with the number of jobs finished so far.
using work_tick = std::function<void(std::uint64_t finished)>;

enum class work_end { done, interrupted, failed };

struct work_outcome {
    work_end end;
    std::string failure; // for `failed`: "a worker process was killed by signal 9"
};

// Runs jobs first ... end - 1 in `workers` processes (fewer if there are fewer jobs) and returns
// `done` once every text was handed on. When lab_interrupted() turns true, or a worker fails, it
// stops the workers, hands on the texts that continue the job order without a gap, and returns
// `interrupted` or `failed`. A pool that cannot be started ends the lab with LAB_FAILED and
// "cannot start the workers: ...". Workers die with the parent, however it ends.
work_outcome run_workers(int workers, std::uint64_t first, std::uint64_t end,
                         const work_job& job, const work_result& result, const work_tick& tick);

// Stops the running pool at once, if there is one: run_workers makes it a hook of lab_fail, so
// that a parent that fails leaves no worker behind.
void stop_workers();

// The default number of workers: SLURM_CPUS_PER_TASK when set, else the CPUs this process may
// run on (its affinity mask), at most MAX_WORKERS. A SLURM_CPUS_PER_TASK that is not a number
// from 1 to MAX_WORKERS ends the lab with LAB_USAGE and one line.
int default_workers();

} // namespace flyswarm
