#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""run.step(N) from Python against flyswarm-lab stats for the same run: the same frames and the
same numbers, native and through the module. The native time is that of `stats --every N`
less that of the same command for 0 frames (the process start and the set-up).

    python_step.py --lab build/flyswarm-lab --module build/python [--seed S] [--frames N]
                   [--repeats R] [--json FILE]

Each figure is the fastest of R repetitions; speed is native time / module time (1.0: as fast).

Also: step(1) on one of two runs whose calls interleave (each call puts its run's world in
place and takes it back) against step(1) of a run alone, the two taking turns in each
repetition (interleaved_over_alone, at most 1.05 wanted); and how long Ctrl-C takes to end a
long step (ctrl_c_seconds, the slowest of R presses).
"""
import os
import signal
import threading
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
    calls = 2000

    def alone():
        run = flyswarm.Run(args.seed)
        start = time.perf_counter()
        for _ in range(calls):
            run.step(1)
        return (time.perf_counter() - start) / calls

    def interleaved():
        first, second = flyswarm.Run(args.seed), flyswarm.Run(args.seed + 1)
        start = time.perf_counter()
        for _ in range(calls // 2):
            first.step(1)
            second.step(1)
        return (time.perf_counter() - start) / calls

    # The two flies' counts differ: the interleaved figure is against both seeds alone.
    def alone_both():
        run_a, run_b = flyswarm.Run(args.seed), flyswarm.Run(args.seed + 1)
        start = time.perf_counter()
        for _ in range(calls // 2):
            run_a.step(1)
        for _ in range(calls // 2):
            run_b.step(1)
        return (time.perf_counter() - start) / calls

    alone_times, interleaved_times = [], []
    for _ in range(args.repeats * 3):
        alone_times.append(alone_both())
        interleaved_times.append(interleaved())
    step_alone, step_interleaved = min(alone_times), min(interleaved_times)

    # Ctrl-C during run.step(huge), pressed from another thread while the GIL is free.
    ctrl_c = 0.0
    for _ in range(args.repeats):
        run = flyswarm.Run(args.seed)
        pressed = []

        def press():
            while run.frame == 0:
                time.sleep(0.001)
            time.sleep(0.05)
            pressed.append(time.perf_counter())
            os.kill(os.getpid(), signal.SIGINT)
        threading.Thread(target=press, daemon=True).start()
        try:
            run.step(10**12)
        except KeyboardInterrupt:
            ctrl_c = max(ctrl_c, time.perf_counter() - pressed[0])

    result = {
        "seed": args.seed, "frames": args.frames, "flies": flyswarm.Run(args.seed).scenario["flies"],
        "repeats": args.repeats,
        "native_seconds": native, "native_start_seconds": native_start,
        "module_seconds": module, "speed_of_native": native / module,
        "step1_alone_seconds": step_alone, "step1_interleaved_seconds": step_interleaved,
        "interleaved_over_alone": step_interleaved / step_alone,
        "ctrl_c_seconds": ctrl_c,
    }
    text = json.dumps(result, indent=2)
    print(text)
    if args.json:
        with open(args.json, "w") as f:
            f.write(text + "\n")


if __name__ == "__main__":
    main()
