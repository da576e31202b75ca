#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Draws the frame time against the number of flies, with a straight line fitted through the
# points, from the JSON that step_bench writes (bench.sh makes both).
#   scripts/plot_frames.sh STEP_BENCH_JSON PNG
set -euo pipefail

fail() { echo "plot_frames.sh: $*" >&2; exit 1; }
[ $# -eq 2 ] || fail "usage: plot_frames.sh STEP_BENCH_JSON PNG"
json=$1 png=$2
[ -r "$json" ] || fail "cannot read $json"
command -v gnuplot >/dev/null || fail "gnuplot is missing (scripts/setup.sh test installs it)"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One line per number of flies: flies and the fastest repetition's frame time in microseconds.
python3 - "$json" >"$work/frames.dat" <<'PY'
import json, re, sys
rows = []
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    m = re.fullmatch(r"BM_Frame/flies:(\d+)_min", b["name"])
    if m:
        scale = {"ns": 1e-3, "us": 1.0, "ms": 1e3}[b["time_unit"]]
        rows.append((int(m.group(1)), b["real_time"] * scale))
if len(rows) < 2:
    sys.exit("plot_frames.sh: no BM_Frame minima in the JSON (run step_bench with repetitions)")
for flies, us in sorted(rows):
    print(flies, us)
PY

gnuplot <<GP
set terminal pngcairo size 800,500 font "DejaVu Sans,11"
set output "$work/plot.png"
set title "flyswarm: one headless frame against the number of flies"
set xlabel "flies"
set ylabel "frame time (µs)"
set key top left
set grid
set xrange [0:520]
set yrange [0:*]
set fit quiet
set fit logfile "/dev/null"
f(x) = a * x + b
a = 0.04; b = 0.1
fit f(x) "$work/frames.dat" using 1:2 via a, b
plot "$work/frames.dat" using 1:2 with linespoints pointtype 7 title "measured (fastest of the repetitions)", \
     f(x) with lines dashtype 2 title sprintf("straight line: %.1f ns a fly + %.2f µs", a * 1000, b)
GP
mkdir -p "$(dirname "$png")"
mv "$work/plot.png" "$png"
echo "$png"
