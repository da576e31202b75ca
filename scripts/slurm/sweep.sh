#!/bin/bash
# SPDX-License-Identifier: MIT
# A sweep on the Slurm cluster of the environment (SLURM_CONF, or Slurm's default): one job
# array task per part (sweep.sbatch beside this file), then the parts joined into one file.
#   scripts/slurm/sweep.sh --shards N SWEEP_OPTIONS... --csv FILE
# Runs the flyswarm-lab named by FLYSWARM_LAB, else the one on PATH, here and in the tasks. The
# parts are written in a folder beside FILE, which the cluster's nodes must see too. The queue
# is looked at every FLYSWARM_POLL_SECONDS (default 1).
# Exit status: 0 joined; 2 a bad command line; 3 a task failed (its folder is kept, FILE is not
# written); 130 interrupted (the job is cancelled); join's own status when it refuses the parts.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
lab=${FLYSWARM_LAB:-flyswarm-lab}
poll=${FLYSWARM_POLL_SECONDS:-1}

fail() {
    echo "sweep.sh: $2" >&2
    exit "$1"
}

shards="" csv=""
options=()
while [ $# -gt 0 ]; do
    case "$1" in
        --shards) [ $# -ge 2 ] || fail 2 "--shards needs a number"; shards=$2; shift 2 ;;
        --shards=*) shards=${1#--shards=}; shift ;;
        --csv) [ $# -ge 2 ] || fail 2 "--csv needs a file"; csv=$2; shift 2 ;;
        --csv=*) csv=${1#--csv=}; shift ;;
        --shard | --shard=* | --jobs | --jobs=* | --resume)
            fail 2 "${1%%=*} is set for each task; give only sweep's other options" ;;
        *) options+=("$1"); shift ;;
    esac
done
[[ $shards =~ ^[1-9][0-9]{0,3}$ && $shards -le 1000 ]] ||
    fail 2 "--shards must be a number of parts from 1 to 1000, not '$shards'"
[ -n "$csv" ] || fail 2 "--csv FILE names the joined file"
[ "$csv" != "-" ] || fail 2 "--csv must name a file: the parts are written beside it"
command -v "$lab" >/dev/null || fail 2 "no flyswarm-lab to run: '$lab' is not a program"
command -v sbatch >/dev/null || fail 2 "no sbatch: the Slurm client commands are not installed"

# The parts' folder beside the joined file: on the same file system, seen by the nodes.
parts=$(mktemp -d "$(dirname -- "$csv")/.$(basename -- "$csv").parts.XXXXXX") ||
    fail 2 "cannot make a folder for the parts beside $csv"
job=""
on_signal() {
    trap - INT TERM HUP
    [ -z "$job" ] || scancel "$job" 2>/dev/null || true
    rm -rf -- "$parts"
    echo "sweep.sh: interrupted; job ${job:-(none)} cancelled" >&2
    exit 130
}
trap on_signal INT TERM HUP

submitted=$(FLYSWARM_PARTS=$parts FLYSWARM_LAB=$lab sbatch --parsable --array="1-$shards" \
    --output="$parts/task-%a.out" --export=ALL "$here/sweep.sbatch" "${options[@]}") || {
    rm -rf -- "$parts"
    fail 3 "sbatch refused the job array"
}
job=${submitted%%;*}
echo "sweep.sh: job $job, $shards tasks; parts in $parts" >&2

# squeue lists the job until its last task ends. A controller that does not answer for a
# while (a restart) is waited for; one that never answers again ends the wait.
misses=0
while :; do
    if listed=$(squeue --noheader --jobs "$job" --format %i 2>/dev/null); then
        misses=0
        [ -n "$listed" ] || break
    else
        misses=$((misses + 1))
        [ "$misses" -lt 120 ] || fail 3 "the Slurm controller no longer answers about job $job"
    fi
    sleep "$poll"
done

# Every task's end, while the controller still holds it (MinJobAge).
failed=0
for ((k = 1; k <= shards; k++)); do
    record=$(scontrol --oneliner show job "${job}_$k" 2>/dev/null) || record=""
    state=$(sed -n 's/.* JobState=\([^ ]*\).*/\1/p' <<<"$record")
    code=$(sed -n 's/.* ExitCode=\([^ ]*\).*/\1/p' <<<"$record")
    if [ "$state" != COMPLETED ] || [ "$code" != 0:0 ]; then
        last=$(tail -n 1 "$parts/task-$k.out" 2>/dev/null || true)
        echo "sweep.sh: task $k of job $job ended ${state:-unknown} (exit code ${code:-unknown}):" \
            "${last:-no output}" >&2
        failed=1
    fi
done
if [ "$failed" -ne 0 ]; then
    trap - INT TERM HUP
    fail 3 "not joined; the tasks' output and parts are in $parts"
fi

"$lab" join "$parts"/part-*.csv --csv "$csv" || {
    status=$?
    echo "sweep.sh: the parts in $parts were not joined" >&2
    exit "$status"
}
rm -rf -- "$parts"
