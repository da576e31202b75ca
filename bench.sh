#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Release build and runs every benchmark, writing JSON into bench-results/ (or the
# folder given), then draws docs/frame_time.png from it:
#   machine.json        the CPU model (lscpu), the cores and the compiler
#   phase_bench.json    the step and the frame of 499 flies in both phases of a run (spreading,
#                       settled), each build of the step, the same build of the step of 2dbcc35
#                       and the plain step, from saved states
#   step_bench.json     the step alone (three placements of the targets), the random draw and
#                       the headless frame against the number of flies (Google Benchmark)
#   frame_rate.json     frames per second headless and in the window, and the present, under
#                       a private X server
#   startup_exit.json   start to first picture and key to exit, end to end, under Xvfb
#   phase_bench_wasm.json  the same for the page's build (WebAssembly, simd128) under node,
#                       against the plain step and the step of 2dbcc35 built the same way
#   web.json            the pages: gzip bytes, navigation to first picture, unpaced frames a
#                       second against the native record and against the lab's module in a
#                       plain loop (by turns), a key's and a click's wait (bench/web_bench.mjs)
#   web_sweep.json      the sweep page: runs a second with 1, 2, 4 and 8 Workers against one,
#                       and one Worker against the wasm's own loop; the page's memory for a
#                       sweep of 100,000 runs of 300 frames with 4 Workers (bench/web_sweep_bench.mjs)
#   python_step.json    run.step(10000) of import flyswarm against flyswarm-lab stats; step(1)
#                       of one of two interleaved runs against a run alone; Ctrl-C's delay
#   slurm_sweep.json    a sweep through Slurm (a one-node cluster of its own) against the same
#                       sweep here: the overhead per shard
#   ./bench.sh [RESULTS_FOLDER]
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh test
out=${1:-bench-results}
jobs=$(( $(nproc) < 6 ? $(nproc) : 6 ))

echo "== Release build"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON -DFLYSWARM_BENCH=ON >/dev/null
cmake --build build -j "$jobs"
mkdir -p "$out"

echo "== The machine"
cpu=$(lscpu | sed -n 's/^Model name: *//p' | head -n 1)
compiler=$(c++ --version | head -n 1)
echo "$cpu, $(nproc) cores, $compiler, load $(cut -d' ' -f1-3 /proc/loadavg)"
python3 - "$cpu" "$(nproc)" "$compiler" >"$out/machine.json" <<'PY'
import json, sys
print(json.dumps({"cpu": sys.argv[1], "cores": int(sys.argv[2]), "compiler": sys.argv[3]}))
PY

echo "== The step and the frame in both phases"
# Each variant's blocks start from the same saved state and take turns with the others.
build/bench/phase_bench --rounds 21 --json "$out/phase_bench.json"

echo "== The step and the frame"
# The machine may be shared: ten repetitions, of which the fastest is reported as _min.
build/bench/step_bench --benchmark_repetitions=10 --benchmark_min_time=0.2 \
    --benchmark_report_aggregates_only=true \
    --benchmark_out="$out/step_bench.json" --benchmark_out_format=json

echo "== Frames per second, headless and in the window"
xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" build/bench/frame_rate 3 "$out/frame_rate.json"

echo "== Start-up and key to exit"
bench/startup_exit.py --binary build/flyswarm --runs 20 --json "$out/startup_exit.json"

echo "== The pages in headless Chromium"
JOBS=$jobs scripts/web.sh build "$PWD/build/flyswarm-lab" >/dev/null
node bench/web_bench.mjs --site build-web/site --npm build-web/npm --lab build/flyswarm-lab \
    --runs 20 --json "$out/web.json"
node bench/web_sweep_bench.mjs --site build-web/site --npm build-web/npm --big 4 \
    --json "$out/web_sweep.json"

echo "== The page's build of the step and the frame in both phases, under node"
node build-web/bench/phase_bench.js --rounds 21 --json "$out/phase_bench_wasm.json"

echo "== import flyswarm against flyswarm-lab stats, interleaved runs, Ctrl-C"
/usr/bin/python3 -B bench/python_step.py --lab build/flyswarm-lab --module build/python \
    --json "$out/python_step.json"

echo "== A sweep through Slurm against the same sweep here"
/usr/bin/python3 -B bench/slurm_sweep.py --lab build/flyswarm-lab --json "$out/slurm_sweep.json"

echo "== Plot"
scripts/plot_frames.sh "$out/step_bench.json" docs/frame_time.png
echo "Results in $out/"
