// SPDX-License-Identifier: MIT
// Work spread over forked worker processes. The model is one set of globals, so each worker is
// a process of its own: it takes the next job number from a counter that all share, computes
// it, and sends the job's text back through one pipe. The parent hands the texts on in job
// order, whatever order they were finished in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

namespace flyswarm {

// The most text that one job sends back.
inline constexpr std::size_t WORK_TEXT = 1000;

// Runs in a worker: computes job `index` and writes at most WORK_TEXT bytes to `text`; returns
// how many.
using work_job = std::function<std::size_t(std::uint64_t index, char* text)>;

// Runs in the parent: receives each job's text, in job order.
using work_result = std::function<void(std::uint64_t index, std::string_view text)>;

// Runs in the parent now and then, with the number of jobs finished so far.
using work_tick = std::function<void(std::uint64_t finished)>;

enum class work_end { done, interrupted };

// Runs jobs first ... end - 1 in `workers` processes (fewer if there are fewer jobs) and returns
// `done` once every text was handed on. When lab_interrupted() turns true it stops the workers,
// hands on the texts that continue the job order without a gap, and returns `interrupted`. A
// worker that fails ends the lab with LAB_FAILED and one line.
work_end run_workers(int workers, std::uint64_t first, std::uint64_t end, const work_job& job,
                     const work_result& result, const work_tick& tick);

} // namespace flyswarm
