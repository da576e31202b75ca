#!/bin/bash
# SPDX-License-Identifier: MIT
# One task of a sweep's job array: part K of N of the sweep, K the task's index in the array
# 1-N, with one worker per CPU of the task's allotment. scripts/slurm/sweep.sh submits it and
# joins the parts; the partition, the time and the CPUs below are what a cluster changes.
#SBATCH --job-name=flyswarm-sweep
#SBATCH --cpus-per-task=4
#SBATCH --time=04:00:00
##SBATCH --partition=batch
#   sbatch --array=1-N --export=ALL,FLYSWARM_PARTS=DIR sweep.sbatch SWEEP_OPTIONS...
# writes DIR/part-K.csv; the options are sweep's own, without --shard, --jobs and --csv.
set -euo pipefail

lab=${FLYSWARM_LAB:-flyswarm-lab}
parts=${FLYSWARM_PARTS:?FLYSWARM_PARTS names the folder for the parts}
k=${SLURM_ARRAY_TASK_ID:?not a task of a job array}
n=${SLURM_ARRAY_TASK_COUNT:?not a task of a job array}

# --resume: a task that is requeued continues its part where it stopped.
exec "$lab" sweep "$@" --shard "$k/$n" --jobs "${SLURM_CPUS_PER_TASK:-1}" --resume \
    --csv "$parts/part-$k.csv"
