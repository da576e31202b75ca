#!/bin/bash
# SPDX-License-Identifier: MIT
# A sweep on the Slurm cluster of the environment (SLURM_CONF, or Slurm's default): one job
# array task per part (sweep.sbatch beside this file), then the parts joined into one file.
#   scripts/slurm/sweep.sh --shards N [--wait-limit TIME] SWEEP_OPTIONS... --csv FILE
# Runs the flyswarm-lab named by FLYSWARM_LAB, else the one on PATH, here and in the tasks. The
# sweep's options are checked here before anything is submitted. The parts are written in the
# folder FILE.parts.XXXXXX beside FILE, which the cluster's nodes must see too. The queue is
# looked at every FLYSWARM_POLL_SECONDS (default 1); every Slurm command is given
# FLYSWARM_SLURM_CALL_SECONDS (default 30) to answer, a controller that does not answer is
# waited for FLYSWARM_SILENCE_SECONDS (default 600: a restart), and the whole wait lasts at most
# --wait-limit (Slurm's time forms, such as 90, 8:00:00 or 1-00:00:00, or seconds as 300s;
# default: twice the tasks' --time in sweep.sbatch).
#   scripts/slurm/sweep.sh --help   prints this text
# Exit status: 0 joined; 2 a bad command line, bad sweep options or a Slurm command missing
# (nothing submitted); 3 a task failed, sbatch refused, the controller stopped answering or the
# wait limit passed (the parts' folder is kept, FILE is not written; the line says what to run);
# 130 interrupted (the job is cancelled, or the line says how to cancel it); join's own status
# when it refuses the parts.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
lab=${FLYSWARM_LAB:-flyswarm-lab}
poll=${FLYSWARM_POLL_SECONDS:-1}
call_limit=${FLYSWARM_SLURM_CALL_SECONDS:-30}
silence_limit=${FLYSWARM_SILENCE_SECONDS:-600}

fail() {
    echo "sweep.sh: $2" >&2
    exit "$1"
}

# The comment at the top of this file, without its licence line.
usage() {
    sed -n '3,/^set -euo/{/^#/s/^# \{0,1\}//p}' "$0"
}

# Seconds in one of Slurm's time forms (M, M:S, H:M:S, D-H, D-H:M, D-H:M:S), or in Ns; empty
# when the text is none of them.
seconds_of() {
    local t=$1 d=0 h=0 m=0 s=0
    if [[ $t =~ ^([0-9]{1,9})s$ ]]; then
        echo $((10#${BASH_REMATCH[1]}))
        return
    fi
    if [[ $t =~ ^([0-9]{1,4})-(.*)$ ]]; then
        d=$((10#${BASH_REMATCH[1]})) t=${BASH_REMATCH[2]}
        if [[ $t =~ ^([0-9]{1,2})$ ]]; then
            echo $((d * 86400 + 10#$t * 3600))
            return
        fi
        [[ $t =~ ^([0-9]{1,2}):([0-9]{1,2})(:([0-9]{1,2}))?$ ]] || return 0
        h=$((10#${BASH_REMATCH[1]})) m=$((10#${BASH_REMATCH[2]})) s=$((10#${BASH_REMATCH[4]:-0}))
    elif [[ $t =~ ^([0-9]{1,6})$ ]]; then
        m=$((10#$t))
    elif [[ $t =~ ^([0-9]{1,6}):([0-9]{1,2})$ ]]; then
        m=$((10#${BASH_REMATCH[1]})) s=$((10#${BASH_REMATCH[2]}))
    elif [[ $t =~ ^([0-9]{1,6}):([0-9]{1,2}):([0-9]{1,2})$ ]]; then
        h=$((10#${BASH_REMATCH[1]})) m=$((10#${BASH_REMATCH[2]})) s=$((10#${BASH_REMATCH[3]}))
    else
        return 0
    fi
    echo $((d * 86400 + h * 3600 + m * 60 + s))
}

shards="" csv="" wait_limit=""
options=()
while [ $# -gt 0 ]; do
    case "$1" in
        -h | --help) usage; exit 0 ;;
        --shards) [ $# -ge 2 ] || fail 2 "--shards needs a number"; shards=$2; shift 2 ;;
        --shards=*) shards=${1#--shards=}; shift ;;
        --wait-limit) [ $# -ge 2 ] || fail 2 "--wait-limit needs a time"; wait_limit=$2; shift 2 ;;
        --wait-limit=*) wait_limit=${1#--wait-limit=}; shift ;;
        --csv) [ $# -ge 2 ] || fail 2 "--csv needs a file"; csv=$2; shift 2 ;;
        --csv=*) csv=${1#--csv=}; shift ;;
        --shard | --shard=* | --jobs | --jobs=* | --resume | --check)
            fail 2 "${1%%=*} is set for each task; give only sweep's other options" ;;
        *) options+=("$1"); shift ;;
    esac
done
[[ $shards =~ ^[1-9][0-9]{0,3}$ && $shards -le 1000 ]] ||
    fail 2 "--shards must be a number of parts from 1 to 1000, not '$shards'"
[ -n "$csv" ] || fail 2 "--csv FILE names the joined file"
[ "$csv" != "-" ] || fail 2 "--csv must name a file: the parts are written beside it"
[[ $call_limit =~ ^[1-9][0-9]{0,5}$ ]] ||
    fail 2 "FLYSWARM_SLURM_CALL_SECONDS must be a whole number of seconds, not '$call_limit'"
[[ $silence_limit =~ ^[1-9][0-9]{0,6}$ ]] ||
    fail 2 "FLYSWARM_SILENCE_SECONDS must be a whole number of seconds, not '$silence_limit'"
if [ -n "$wait_limit" ]; then
    limit=$(seconds_of "$wait_limit")
    [ -n "$limit" ] && [ "$limit" -gt 0 ] ||
        fail 2 "--wait-limit must be a time such as 90 (minutes), 8:00:00, 1-00:00:00 or 300s, not '$wait_limit'"
else
    task_time=$(sed -n 's/^#SBATCH --time=\(.*\)$/\1/p' "$here/sweep.sbatch")
    limit=$(seconds_of "$task_time")
    [ -n "$limit" ] || fail 2 "sweep.sbatch's --time is '$task_time', which is no time: give --wait-limit"
    limit=$((2 * limit))
fi
command -v "$lab" >/dev/null || fail 2 "no flyswarm-lab to run: '$lab' is not a program"
# Every command the wait needs is there before anything is submitted.
for needed in sbatch squeue scontrol scancel; do
    command -v "$needed" >/dev/null ||
        fail 2 "no $needed: the Slurm client commands are not all installed (nothing was submitted)"
done
command -v timeout >/dev/null || fail 2 "no timeout (coreutils): Slurm's commands cannot be bounded"
# The options as the tasks will take them, checked by the lab itself, which runs nothing.
checked=$("$lab" sweep "${options[@]}" --shard "1/$shards" --check --csv "$csv" 2>&1) ||
    fail 2 "the sweep's options are refused, nothing was submitted: ${checked##*$'\n'}"

slurm() { timeout -k 5 "$call_limit" "$@"; }

# The parts' folder beside the joined file: on the same file system, seen by the nodes.
parts=$(mktemp -d "$(dirname -- "$csv")/$(basename -- "$csv").parts.XXXXXX") ||
    fail 2 "cannot make a folder for the parts beside $csv"
job=""
on_signal() {
    trap - INT TERM HUP
    if [ -z "$job" ]; then
        rm -rf -- "$parts"
        echo "sweep.sh: interrupted before a job was submitted" >&2
    elif slurm scancel "$job" 2>/dev/null; then
        rm -rf -- "$parts"
        echo "sweep.sh: interrupted; job $job cancelled" >&2
    else
        echo "sweep.sh: interrupted, but scancel did not answer: job $job may still run; cancel" \
            "it with 'scancel $job'; its parts are in $parts" >&2
    fi
    exit 130
}
trap on_signal INT TERM HUP

submitted=$(FLYSWARM_PARTS=$parts FLYSWARM_LAB=$lab slurm sbatch --parsable --array="1-$shards" \
    --output="$parts/task-%a.out" --export=ALL "$here/sweep.sbatch" "${options[@]}") || {
    rm -rf -- "$parts"
    fail 3 "sbatch refused the job array, or did not answer within $call_limit s"
}
job=${submitted%%;*}
echo "sweep.sh: job $job, $shards tasks; parts in $parts" >&2

# What to run when this script stops waiting while the job may go on.
left_running() {
    trap - INT TERM HUP
    fail 3 "$1; job $job may still run: see 'squeue -j $job', cancel it with 'scancel $job'; its parts are in $parts (join them with '$lab join $parts/part-*.csv --csv $csv')"
}

# squeue lists the job until its last task ends. A controller that does not answer for a
# while (a restart) is waited for, within the silence and the wait limits.
start=$SECONDS silent_since=""
while :; do
    if listed=$(slurm squeue --noheader --jobs "$job" --format %i 2>/dev/null); then
        silent_since=""
        [ -n "$listed" ] || break
    else
        [ -n "$silent_since" ] || silent_since=$SECONDS
    fi
    if [ -n "$silent_since" ] && [ $((SECONDS - silent_since)) -ge "$silence_limit" ]; then
        left_running "the Slurm controller has not answered for $((SECONDS - silent_since)) s"
    fi
    if [ $((SECONDS - start)) -ge "$limit" ]; then
        left_running "the job did not end within the wait limit of $limit s"
    fi
    sleep "$poll"
done

# Every task's end, while the controller still holds it (MinJobAge).
failed=0
for ((k = 1; k <= shards; k++)); do
    record=$(slurm scontrol --oneliner show job "${job}_$k" 2>/dev/null) || record=""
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
