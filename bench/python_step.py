#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""run.step(N) from Python against flyswarm-lab stats for the same run: the same frames and the
same numbers, native and through the module. The native time is that of `stats --every N`
less that of the same command for 0 frames (the process start and the set-up).

    python_step.py --lab build/flyswarm-lab --module build/python [--seed S] [--frames N]
                   [--repeats R] [--json FILE]

Each figure is the fastest of R repetitions; speed is native time / module time (1.0: as fast).
"""
import argparse
import json
import subprocess
import sys
import time


def fastest(repeats, action):
    best = float("inf")
    for _ in range(repeats):
        start = time.perf_counter()
        action()
        best = min(best, time.perf_counter() - start)
    return best


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--lab", required=True)
    parser.add_argument("--module", required=True, help="the folder that holds the module")
    parser.add_argument("--seed", type=int, default=21)  # 472 flies
    parser.add_argument("--frames", type=int, default=10000)
    parser.add_argument("--repeats", type=int, default=7)
    parser.add_argument("--json")
    args = parser.parse_args()
    sys.path.insert(0, args.module)
    import flyswarm

    def stats(frames):
        subprocess.run([args.lab, "stats", "--seed", str(args.seed), "--frames", str(frames),
                        "--every", str(max(frames, 1)), "--csv", "/dev/null"], check=True)

    native_total = fastest(args.repeats, lambda: stats(args.frames))
    native_start = fastest(args.repeats, lambda: stats(0))
    native = native_total - native_start

    def module_run():
        run = flyswarm.Run(args.seed)
        run.step(args.frames)
        run.stats()
    module = fastest(args.repeats, module_run)
    result = {
        "seed": args.seed, "frames": args.frames, "flies": flyswarm.Run(args.seed).scenario["flies"],
        "repeats": args.repeats,
        "native_seconds": native, "native_start_seconds": native_start,
        "module_seconds": module, "speed_of_native": native / module,
    }
    text = json.dumps(result, indent=2)
    print(text)
    if args.json:
        with open(args.json, "w") as f:
            f.write(text + "\n")


if __name__ == "__main__":
    main()
