#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# How fast a sweep runs and how it scales with its worker processes, in one go so that the
# ratios share the machine's load:  scripts/sweep_speed.sh [LAB] [RUNS] [FRAMES] [JOBS...]
# Each line: jobs, seconds, runs per second, speed-up over one job, and that over the ideal.
set -euo pipefail
lab=${1:-build/flyswarm-lab}
runs=${2:-60}
frames=${3:-10000}
shift $(( $# < 3 ? $# : 3 ))
jobs=("$@")
[ ${#jobs[@]} -gt 0 ] || jobs=(1 2 4 8 12 15)
out=$(mktemp)
trap 'rm -f "$out"' EXIT
echo "runs=$runs frames=$frames flies=499 cores=$(nproc) load=$(cut -d' ' -f1-3 /proc/loadavg)"
printf '%5s %9s %8s %8s %10s\n' jobs seconds runs/s speed-up efficiency
base=
for j in "${jobs[@]}"; do
    start=$(date +%s%N)
    "$lab" sweep --seeds "1..$runs" --frames "$frames" --flies 499 --jobs "$j" --csv "$out"
    ns=$(( $(date +%s%N) - start ))
    base=${base:-$(( ns * jobs[0] ))}
    awk -v j="$j" -v ns="$ns" -v runs="$runs" -v base="$base" 'BEGIN {
        s = ns / 1e9; up = base / ns
        printf "%5d %9.2f %8.2f %8.2f %9.0f%%\n", j, s, runs / s, up, 100 * up / j }'
done
