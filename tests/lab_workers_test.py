#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The real flyswarm-lab sweep's worker processes when things go wrong: a worker killed, stopped
or left without its parent, fork failing, SIGTERM during long runs; how many workers start.
Every lab started here runs in the test's own process group, so a lab that signalled its group
would end the test itself; whatever is left is killed by its pid when a test ends.
Usage: lab_workers_test.py PATH/TO/flyswarm-lab PATH/TO/libfork_failure_shim.so"""
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

from harness import keeper  # noqa: E402
from harness.children import run

LAB = None
SHIM = None
DEADLINE = 120  # seconds: generous, for a busy two-core machine under the sanitizers
# Runs of a few hundredths of a second of one core each (ten times that under the sanitizers).
RUNS = ["--frames", "1000", "--flies", "499"]
# Runs that last for hours: they only ever end by a signal.
ENDLESS = ["--seeds", "1..50", "--frames", "1000000000", "--flies", "499"]
CAPTURE = 64 * 1024  # at most this much of a lab's standard error is read


def wait_for(condition, what, timeout=DEADLINE):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.01)
    raise AssertionError(f"not within {timeout} s: {what}")


def processes_naming(marker):
    """The pids of the processes whose command line holds `marker` (a unique temporary path):
    the lab and its workers, whoever their parent is now."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/cmdline", "rb") as f:
                line = f.read()
            with open(f"/proc/{entry}/stat") as f:
                state = f.read().rsplit(")", 1)[1].split()[0]
        except OSError:
            continue
        if marker.encode() in line and state != "Z":
            found.append(int(entry))
    return found


def children(pid):
    try:
        with open(f"/proc/{pid}/task/{pid}/children") as f:
            return [int(p) for p in f.read().split()]
    except OSError:
        return []


def file_rows(path):
    try:
        with open(path, "rb") as f:
            return f.read().count(b"\n") - 1
    except OSError:
        return -1


class Lab:
    """A flyswarm-lab run in the test's own process group; its standard error goes to a file
    outside the test's folder and is read back capped."""

    def __init__(self, test, args, env=None, preexec_fn=None):
        self.err = tempfile.TemporaryFile()
        test.addCleanup(self.err.close)
        self.marker = test.dir.name
        self.process = subprocess.Popen([LAB, *args], stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=self.err, env=env,
                                        preexec_fn=preexec_fn)
        test.addCleanup(self.end)

    def end(self):
        for pid in processes_naming(self.marker):
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()

    def wait(self):
        status = self.process.wait(timeout=DEADLINE)
        self.err.seek(0)
        return status, self.err.read(CAPTURE).decode(errors="replace")

    def workers(self):
        return children(self.process.pid)


class Workers(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory(prefix="flyswarm-lab-workers-")
        self.addCleanup(self.dir.cleanup)

    def path(self, name):
        return os.path.join(self.dir.name, name)

    def expected(self, seeds):
        """The file of an uninterrupted sweep of seeds 1..seeds."""
        done = run([LAB, "sweep", "--seeds", f"1..{seeds}", *RUNS, "--jobs", "4", "--csv", "-"],
                   timeout=DEADLINE)
        self.assertEqual(done.returncode, 0, done.stderr)
        return done.stdout

    def temporary_rows(self, name):
        names = [n for n in os.listdir(self.dir.name) if n.startswith(name + ".")]
        return file_rows(self.path(names[0])) if names else -1

    def assert_no_lab_left(self):
        wait_for(lambda: not processes_naming(self.dir.name), "every worker gone")

    def test_a_killed_worker_keeps_the_finished_rows_and_resume_finishes_them(self):
        for which in [0, -1]:
            with self.subTest(worker="first" if which == 0 else "last"):
                target = self.path(f"killed{which}.csv")
                lab = Lab(self, ["sweep", "--seeds", "1..100", *RUNS, "--jobs", "2", "--csv",
                                 target])
                wait_for(lambda: len(lab.workers()) == 2, "two workers")
                workers = lab.workers()
                wait_for(lambda: self.temporary_rows(f"killed{which}.csv") >= 3, "three rows")
                os.kill(workers[which], signal.SIGKILL)
                status, err = lab.wait()
                self.assertEqual(status, 3, err)
                lines = err.splitlines()
                self.assertEqual(len(lines), 1, err)
                found = re.fullmatch(r"flyswarm-lab: a worker process was killed by signal 9; "
                                     r"(\d+) of 100 runs are in (.*); --resume continues it",
                                     lines[0])
                self.assertIsNotNone(found, lines[0])
                kept = int(found.group(1))
                self.assertEqual(found.group(2), target)
                self.assertGreaterEqual(kept, 3)
                self.assertEqual(file_rows(target), kept)
                with open(target, "rb") as f:
                    self.assertEqual(f.read(), self.expected(kept))
                self.assertEqual([n for n in os.listdir(self.dir.name)
                                  if n.startswith(os.path.basename(target))],
                                 [os.path.basename(target)], "a temporary file is left")
                self.assert_no_lab_left()
        # The lab of the last case is resumed to the end.
        done = run([LAB, "sweep", "--seeds", "1..100", *RUNS, "--jobs", "4",
                               "--resume", "--csv", target], timeout=DEADLINE)
        self.assertEqual(done.returncode, 0, done.stderr)
        with open(target, "rb") as f:
            self.assertEqual(f.read(), self.expected(100))

    def test_a_worker_killed_during_long_runs_fails_the_sweep(self):
        for which in [0, -1]:
            with self.subTest(worker="first" if which == 0 else "last"):
                target = self.path("long.csv")
                lab = Lab(self, ["sweep", *ENDLESS, "--jobs", "3", "--csv", target])
                wait_for(lambda: len(lab.workers()) == 3, "three workers")
                os.kill(lab.workers()[which], signal.SIGKILL)
                status, err = lab.wait()
                self.assertEqual(status, 3, err)
                self.assertEqual(err.splitlines(), [
                    "flyswarm-lab: a worker process was killed by signal 9; 0 of 50 runs are in "
                    f"{target}; --resume continues it"])
                self.assert_no_lab_left()
                os.unlink(target)

    def test_sigterm_ends_long_runs_with_130_also_with_stopped_workers(self):
        for stopped in [[], [0], [0, 1, 2]]:
            with self.subTest(stopped=stopped):
                target = self.path("long.csv")
                lab = Lab(self, ["sweep", *ENDLESS, "--jobs", "3", "--csv", target])
                wait_for(lambda: len(lab.workers()) == 3, "three workers")
                workers = lab.workers()
                for which in stopped:
                    os.kill(workers[which], signal.SIGSTOP)
                lab.process.send_signal(signal.SIGTERM)
                status, err = lab.wait()
                self.assertEqual(status, 130, err)
                self.assertEqual(err.splitlines(), [
                    f"flyswarm-lab: sweep interrupted after 0 of 50 runs; --resume continues it"])
                self.assertEqual(os.listdir(self.dir.name), ["long.csv"])
                self.assert_no_lab_left()
                os.unlink(target)

    def test_workers_die_with_a_killed_parent_and_resume_finds_its_file(self):
        # Workers in the middle of runs that last for hours.
        lab = Lab(self, ["sweep", *ENDLESS, "--jobs", "2", "--csv", self.path("hours.csv")])
        wait_for(lambda: len(lab.workers()) == 2, "two workers")
        lab.process.kill()
        lab.process.wait()
        self.assert_no_lab_left()
        for name in os.listdir(self.dir.name):
            os.unlink(self.path(name))
        # Workers that finished a few runs.
        target = self.path("orphan.csv")
        lab = Lab(self, ["sweep", "--seeds", "1..100", *RUNS, "--jobs", "2", "--csv", target])
        wait_for(lambda: self.temporary_rows("orphan.csv") >= 3, "three rows")
        lab.process.kill()
        lab.process.wait()
        self.assert_no_lab_left()
        left = os.listdir(self.dir.name)
        self.assertEqual(len(left), 1, left)
        self.assertTrue(left[0].startswith("orphan.csv."), left)
        rows = file_rows(self.path(left[0]))
        self.assertGreaterEqual(rows, 3)

        done = run([LAB, "sweep", "--seeds", "1..100", *RUNS, "--jobs", "4",
                               "--resume", "--csv", target], timeout=DEADLINE)
        self.assertEqual(done.returncode, 0, done.stderr)
        with open(target, "rb") as f:
            self.assertEqual(f.read(), self.expected(100))
        self.assertEqual(os.listdir(self.dir.name), ["orphan.csv"])

    def test_a_killed_sweeps_file_is_resumed_or_replaced(self):
        # A sweep killed after two whole rows and half a third, as a file left beside the target.
        prefix = self.expected(3)
        cut = prefix[:prefix.rindex(b"\n", 0, len(prefix) - 1) + 10]
        other = run([LAB, "sweep", "--seeds", "1..3", "--frames", "7", "--csv", "-"],
                    timeout=DEADLINE).stdout
        cases = [  # (files left, --resume, what stays beside the target)
            ({"a.csv.Xy12Zw": cut}, True, []),
            ({"a.csv.Xy12Zw": cut}, False, []),
            ({"a.csv.Xy12Zw": cut, "a.csv.other1": other}, True, ["a.csv.other1"]),
            ({"a.csv.Xy12Zw": b"not a sweep\n"}, False, ["a.csv.Xy12Zw"]),
        ]
        for files, resume, stays in cases:
            with self.subTest(files=list(files), resume=resume):
                for name, data in files.items():
                    with open(self.path(name), "wb") as f:
                        f.write(data)
                done = run([LAB, "sweep", "--seeds", "1..5", *RUNS, "--jobs", "2",
                                       *(["--resume"] if resume else []), "--csv",
                                       self.path("a.csv")], timeout=DEADLINE)
                self.assertEqual(done.returncode, 0, done.stderr)
                with open(self.path("a.csv"), "rb") as f:
                    self.assertEqual(f.read(), self.expected(5))
                self.assertEqual(sorted(os.listdir(self.dir.name)), sorted(["a.csv", *stays]))
                shutil.rmtree(self.dir.name)
                os.mkdir(self.dir.name)

    def test_a_running_sweeps_file_is_not_taken_for_a_killed_ones(self):
        target = self.path("busy.csv")
        running = Lab(self, ["sweep", *ENDLESS, "--jobs", "1", "--csv", target])
        wait_for(lambda: self.temporary_rows("busy.csv") == 0, "the running sweep's file")
        for resume in [[], ["--resume"]]:
            done = run([LAB, "sweep", "--seeds", "1..2", *RUNS, *resume, "--csv",
                                   target], timeout=DEADLINE)
            self.assertEqual(done.returncode, 0, done.stderr)
            self.assertEqual(self.temporary_rows("busy.csv"), 0, "the running sweep's file")
        running.process.send_signal(signal.SIGTERM)
        status, err = running.wait()
        self.assertEqual(status, 130, err)
        self.assertEqual(os.listdir(self.dir.name), ["busy.csv"])
        self.assertEqual(file_rows(target), 0)

    def test_how_many_workers_start(self):
        allowed = sorted(os.sched_getaffinity(0))
        cases = [(["--jobs", "1"], None, {}, 1),
                 ([], allowed[:1], {}, 1),
                 ([], allowed[:2], {}, min(2, len(allowed))),
                 ([], allowed[:1], {"SLURM_CPUS_PER_TASK": "3"}, 3),
                 (["--jobs", "2"], allowed[:1], {"SLURM_CPUS_PER_TASK": "3"}, 2)]
        for args, cpus, extra, want in cases:
            with self.subTest(args=args, cpus=cpus, env=extra):
                env = {k: v for k, v in os.environ.items() if k != "SLURM_CPUS_PER_TASK"}
                env.update(extra)
                taskset = ["taskset", "-c", ",".join(map(str, cpus))] if cpus else []
                target = self.path("count.csv")
                err = tempfile.TemporaryFile()
                self.addCleanup(err.close)
                # taskset execs the lab: the lab is the process started here.
                lab = Lab.__new__(Lab)
                lab.err, lab.marker = err, self.dir.name
                lab.process = subprocess.Popen(
                    [*taskset, LAB, "sweep", "--seeds", "1..40", *RUNS, *args, "--csv", target],
                    stdout=subprocess.DEVNULL, stderr=err, env=env)
                self.addCleanup(lab.end)
                most = 0
                while lab.process.poll() is None:
                    most = max(most, len(lab.workers()))
                    time.sleep(0.005)
                status, text = lab.wait()
                self.assertEqual(status, 0, text)
                self.assertEqual(most, want)
                os.unlink(target)

    def test_a_bad_slurm_cpu_count_is_refused(self):
        for value in ["0", "1025", "-2", "two", "", "3x", " 3", "99999999999999999999"]:
            with self.subTest(value=value):
                env = dict(os.environ, SLURM_CPUS_PER_TASK=value)
                done = run([LAB, "sweep", "--seeds", "1..2", "--frames", "5",
                                       "--csv", self.path("slurm.csv")], timeout=DEADLINE, env=env)
                self.assertEqual(done.returncode, 2)
                lines = done.stderr.decode().splitlines()
                self.assertEqual(len(lines), 1, lines)
                self.assertIn("SLURM_CPUS_PER_TASK", lines[0])
                self.assertEqual(os.listdir(self.dir.name), [])

    def test_fork_failing_stops_the_sweep_and_signals_nothing_else(self):
        for before in ["0", "1", "3"]:
            with self.subTest(forks_that_work=before):
                # A process of the test's own group that must outlive the lab.
                bystander = subprocess.Popen(["sleep", "600"])
                self.addCleanup(bystander.wait)
                self.addCleanup(bystander.kill)
                env = dict(os.environ, LD_PRELOAD=SHIM, FLYSWARM_FORKS_BEFORE_FAILURE=before,
                           ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") +
                           ":verify_asan_link_order=0")
                lab = Lab(self, ["sweep", *ENDLESS, "--jobs", "5", "--csv",
                                 self.path("fork.csv")], env=env)
                status, err = lab.wait()
                self.assertEqual(status, 3, err)
                self.assertEqual(err.splitlines(), [
                    "flyswarm-lab: cannot start the workers: Resource temporarily unavailable"])
                self.assertEqual(os.listdir(self.dir.name), [])
                self.assert_no_lab_left()
                self.assertIsNone(bystander.poll(), "the bystander was signalled")


if __name__ == "__main__":
    # Whatever ends this test, a failed case or a timeout, nothing it started outlives it.
    keeper.guard()
    LAB = sys.argv.pop(1)
    SHIM = sys.argv.pop(1)
    unittest.main(verbosity=2)
