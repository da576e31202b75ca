# SPDX-License-Identifier: MIT
"""Runs that own their world: many at once, interleaved, copied, pickled, sent to a worker and
stepped from threads, each the same as flyswarm-lab's run of its seed; a long step that lets
other threads run and ends at a whole frame on Ctrl-C."""
import concurrent.futures
import copy
import csv
import gc
import io
import multiprocessing
import os
import pickle
import random
import signal
import subprocess
import sys
import tempfile
import threading

import numpy as np
import pytest

import flyswarm

RUNS = [(21, {}), (7, {"hunger": 0.9, "fear": 0.1}), (5, {"flies": 3, "dung": (40, 40)}),
        (64, {"fear": 0.9, "flies": 250, "eater": (200, 300), "start": (100, 100)})]


def lab_options(chosen):
    return [x for k, v in chosen.items()
            for x in (f"--{k}", f"{v[0]},{v[1]}" if isinstance(v, tuple) else str(v))]


def lab_flies(lab, seed, chosen, frame):
    """The flies of flyswarm-lab trace at `frame`."""
    out = subprocess.run([lab, "trace", "--seed", str(seed), "--frames", str(frame), "--every",
                          str(max(frame, 1)), *lab_options(chosen), "--csv", "-"],
                         capture_output=True, text=True, check=True).stdout
    rows = [r for r in csv.DictReader(io.StringIO(out, newline="")) if int(r["frame"]) == frame]
    return [[int(r["x"]), int(r["y"])] for r in rows]


def lab_stats(lab, seed, chosen, frame):
    out = subprocess.run([lab, "stats", "--seed", str(seed), "--frames", str(frame), "--every",
                          str(max(frame, 1)), *lab_options(chosen), "--csv", "-"],
                         capture_output=True, text=True, check=True).stdout
    return list(csv.DictReader(io.StringIO(out, newline="")))[-1]


def lab_png(lab, seed, chosen, frame):
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "frame.png")
        subprocess.run([lab, "record", "--seed", str(seed), "--frames", str(frame),
                        *lab_options(chosen), "--png", path], check=True)
        with open(path, "rb") as f:
            return f.read()


def same_as_lab(lab, run, seed, chosen):
    frame = run.frame
    assert run.positions.tolist() == lab_flies(lab, seed, chosen, frame), (seed, frame)
    row = lab_stats(lab, seed, chosen, frame)
    assert run.stats()["reached"] == int(row["reached"])
    assert f"{run.stats()['mean_dung']:.3f}" == row["mean_dung"]
    assert run.png() == lab_png(lab, seed, chosen, frame), (seed, frame)


def test_interleaved_runs_are_each_the_lab_run_of_their_seed(lab):
    runs = [flyswarm.Run(seed, **chosen) for seed, chosen in RUNS]
    views = [run.positions for run in runs]
    order = random.Random(3)
    for _ in range(60):
        order.choice(runs).step(order.choice([1, 2, 7, 30]))
        # Reading one run between the steps of others, as a notebook does.
        order.choice(runs).stats()
    for run, view, (seed, chosen) in zip(runs, views, RUNS):
        assert np.shares_memory(view, run.positions)
        same_as_lab(lab, run, seed, chosen)


def test_positions_keep_their_run_alive_and_are_its_own():
    view = flyswarm.Run(8, flies=300).positions
    other = flyswarm.Run(9)
    gc.collect()
    before = view.copy()
    other.step(50)  # another run's frames leave this run's flies alone
    assert np.array_equal(view, before)
    assert view.base is not None and not view.flags.writeable
    assert not np.array_equal(flyswarm.Run(8, flies=300).positions, other.positions)


@pytest.mark.parametrize("how", ["copy", "deepcopy", "pickle"])
def test_a_copy_is_an_independent_run_at_the_same_frame(lab, how):
    seed, chosen = RUNS[1]
    run = flyswarm.Run(seed, **chosen)
    run.step(300)
    made = {"copy": copy.copy, "deepcopy": copy.deepcopy,
            "pickle": lambda r: pickle.loads(pickle.dumps(r))}[how]
    twin = made(run)
    assert twin.frame == 300 and repr(twin) == repr(run)
    assert not np.shares_memory(twin.positions, run.positions)
    twin.step(200)
    assert run.frame == 300  # the original stays where it was
    assert run.positions.tolist() == lab_flies(lab, seed, chosen, 300)
    same_as_lab(lab, twin, seed, chosen)
    run.step(200)
    assert run.stats() == twin.stats() and run.png() == twin.png()


def test_a_state_of_another_kind_is_refused():
    run = flyswarm.Run(1)
    state = run.__getstate__()
    for bad in [(), (99,) + tuple(state[1:]), state[:4] + (b"xx",) + state[5:],
                state[:8] + (b"",) + state[9:]]:
        with pytest.raises(ValueError, match="not the state of a flyswarm.Run"):
            flyswarm.Run.__new__(flyswarm.Run).__setstate__(bad)


def go_on(run):
    run.step(150)
    return run


def test_multiprocessing_sends_a_run_to_a_worker_and_back(lab):
    runs = [flyswarm.Run(seed, **chosen) for seed, chosen in RUNS[:3]]
    for run in runs:
        run.step(100)
    # A worker that dies fails the test (BrokenProcessPool) rather than hanging it.
    with concurrent.futures.ProcessPoolExecutor(
            2, mp_context=multiprocessing.get_context("spawn")) as pool:
        done = list(pool.map(go_on, runs, timeout=120))
    for run, (seed, chosen) in zip(done, RUNS):
        assert run.frame == 250
        same_as_lab(lab, run, seed, chosen)


def test_threads_stepping_runs_at_once_each_get_their_own_run(lab):
    runs = [flyswarm.Run(seed, **chosen) for seed, chosen in RUNS]
    errors = []

    def work(run, sizes):
        try:
            for size in sizes:
                run.step(size)
        except Exception as error:  # seen by the test, not lost in the thread
            errors.append(error)

    # Two threads on each run as well: the lock keeps the one model to one step at a time.
    threads = [threading.Thread(target=work, args=(run, [1, 300, 2, 97] * 2))
               for run in runs for _ in range(2)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert errors == []
    for run, (seed, chosen) in zip(runs, RUNS):
        assert run.frame == 1600
        same_as_lab(lab, run, seed, chosen)


CTRL_C = r"""
import os, signal, sys, threading, time
import flyswarm
run = flyswarm.Run(21)
# Another thread runs Python during the step (the GIL is free) and presses Ctrl-C once it has.
def press():
    while run.frame == 0:
        time.sleep(0.001)
    os.kill(os.getpid(), signal.SIGINT)
threading.Thread(target=press, daemon=True).start()
try:
    run.step(10**12)
    print("not interrupted")
except KeyboardInterrupt:
    print(run.frame)
"""


def test_ctrl_c_ends_a_long_step_at_a_whole_frame(lab):
    # In a child of its own, with a deadline: a step that kept the GIL would never end.
    done = subprocess.run([sys.executable, "-c", CTRL_C], capture_output=True, text=True,
                          timeout=120, start_new_session=True)
    assert done.returncode == 0, done.stderr
    frame = int(done.stdout)
    assert frame > 0
    run = flyswarm.Run(21)
    run.step(frame)
    assert run.positions.tolist() == lab_flies(lab, 21, {}, frame)


HANDLER = r"""
import os, signal, threading, time
import flyswarm
run, other = flyswarm.Run(21), flyswarm.Run(3)
said = []
def handler(number, frame):
    try:
        other.stats()
    except RuntimeError as error:
        said.append(str(error))
    raise KeyboardInterrupt
signal.signal(signal.SIGINT, handler)
def press():
    while run.frame == 0:
        time.sleep(0.001)
    os.kill(os.getpid(), signal.SIGINT)
threading.Thread(target=press, daemon=True).start()
try:
    run.step(10**12)
except KeyboardInterrupt:
    pass
print(said[0])
other.step(5)  # the model is free again
print(other.frame)
"""


def test_a_signal_handler_that_calls_the_module_during_a_step_is_told_not_hung():
    done = subprocess.run([sys.executable, "-c", HANDLER], capture_output=True, text=True,
                          timeout=120, start_new_session=True)
    assert done.returncode == 0, done.stderr
    assert done.stdout.splitlines() == [
        "flyswarm was called while this thread steps a run (from a signal handler?)", "5"]
