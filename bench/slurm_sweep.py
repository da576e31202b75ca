#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""A sweep through Slurm against the same sweep run here: scripts/slurm/sweep.sh --shards N on a
one-node cluster of 8 CPUs brought up for the measurement (the Slurm test's, on 127.0.0.1),
and flyswarm-lab sweep --jobs 8. The overhead per shard is the difference over N.

    slurm_sweep.py --lab build/flyswarm-lab [--shards N ...] [--seeds A..B] [--frames F]
                   [--json FILE]
"""
import argparse
import json
import os
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests"))
from harness.cluster import Cluster  # noqa: E402


def timed(command, env=None):
    start = time.perf_counter()
    subprocess.run(command, env=env, check=True, stdout=subprocess.DEVNULL)
    return time.perf_counter() - start


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--lab", required=True)
    parser.add_argument("--shards", type=int, nargs="+", default=[2, 8, 32])
    parser.add_argument("--seeds", default="1..64")
    parser.add_argument("--frames", default="5000")
    parser.add_argument("--json")
    args = parser.parse_args()
    lab = os.path.abspath(args.lab)
    sweep = ["--seeds", args.seeds, "--frames", args.frames, "--flies", "499"]
    results = {"seeds": args.seeds, "frames": int(args.frames), "flies": 499, "node_cpus": 8,
               "task_cpus": 4, "runs": []}
    with tempfile.TemporaryDirectory(prefix="flyswarm-slurm-bench-") as folder:
        cluster = Cluster(folder)
        cluster.start()
        try:
            local = timed([lab, "sweep", *sweep, "--jobs", "8", "--csv",
                           os.path.join(folder, "local.csv")])
            results["local_seconds"] = local
            env = dict(cluster.env, FLYSWARM_LAB=lab, FLYSWARM_POLL_SECONDS="0.2")
            for shards in args.shards:
                target = os.path.join(folder, f"slurm-{shards}.csv")
                seconds = timed([os.path.join(HERE, "..", "scripts", "slurm", "sweep.sh"),
                                 "--shards", str(shards), *sweep, "--csv", target], env)
                with open(target, "rb") as a, open(os.path.join(folder, "local.csv"), "rb") as b:
                    same = a.read() == b.read()
                results["runs"].append({"shards": shards, "seconds": seconds,
                                        "overhead_per_shard_seconds": (seconds - local) / shards,
                                        "same_file": same})
        finally:
            cluster.stop()
    text = json.dumps(results, indent=2)
    print(text)
    if args.json:
        with open(args.json, "w") as f:
            f.write(text + "\n")


if __name__ == "__main__":
    main()
