#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""scripts/slurm/sweep.sh against stand-ins for Slurm's commands, for what a real cluster
cannot be made to do on cue: a controller that never answers, a command that is missing, a
scancel that fails. Each stand-in logs its call; the real flyswarm-lab checks the options.
Usage: slurm_script_test.py PATH/TO/flyswarm-lab PATH/TO/scripts/slurm"""
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

LAB = None
SCRIPTS = None

# What each stand-in does, by behaviour: sbatch submits job 41; squeue lists it (or hangs, or
# fails); scancel succeeds or fails.
STAND_INS = {
    "sbatch": 'echo "sbatch $*" >>"$LOG"; echo "41;cluster"',
    "squeue.lists": 'echo "squeue $*" >>"$LOG"; echo 41_1',
    "squeue.hangs": 'echo "squeue $*" >>"$LOG"; exec sleep 600',
    "squeue.fails": 'echo "squeue $*" >>"$LOG"; echo "slurm_load_jobs error" >&2; exit 1',
    "scontrol": 'echo "scontrol $*" >>"$LOG"; exit 1',
    "scancel.works": 'echo "scancel $*" >>"$LOG"',
    "scancel.fails": 'echo "scancel $*" >>"$LOG"; echo "Unable to contact controller" >&2; exit 1',
}


class SweepScript(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="flyswarm-slurm-script-")
        self.bin = os.path.join(self.dir, "bin")
        self.work = os.path.join(self.dir, "work")
        os.mkdir(self.bin)
        os.mkdir(self.work)
        self.log = os.path.join(self.dir, "calls.log")
        self.runs = []

    def tearDown(self):
        for run in self.runs:
            if run.poll() is None:
                os.killpg(run.pid, signal.SIGKILL)
                run.wait()
        shutil.rmtree(self.dir)

    def commands(self, squeue="lists", scancel="works", missing=()):
        # Only what the script needs from outside Slurm, and the chosen stand-ins.
        for tool in ["bash", "sh", "sed", "mktemp", "dirname", "basename", "rm", "sleep", "tail",
                     "timeout", "cat"]:
            os.symlink(shutil.which(tool), os.path.join(self.bin, tool))
        chosen = {"sbatch": "sbatch", "squeue": f"squeue.{squeue}", "scontrol": "scontrol",
                  "scancel": f"scancel.{scancel}"}
        for name, key in chosen.items():
            if name in missing:
                continue
            path = os.path.join(self.bin, name)
            with open(path, "w") as f:
                f.write("#!/bin/sh\n" + STAND_INS[key] + "\n")
            os.chmod(path, 0o755)

    def start(self, *args, **env):
        environment = {"PATH": self.bin, "LOG": self.log, "FLYSWARM_LAB": LAB,
                       "FLYSWARM_POLL_SECONDS": "0.1", **env}
        run = subprocess.Popen([os.path.join(SCRIPTS, "sweep.sh"), *args], env=environment,
                               cwd=self.work, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               text=True, start_new_session=True)
        self.runs.append(run)
        return run

    def finish(self, run, seconds=120):
        out, err = run.communicate(timeout=seconds)
        return run.returncode, out, err

    def calls(self):
        if not os.path.exists(self.log):
            return []
        with open(self.log) as f:
            return [line.split()[0] for line in f]

    def wait_for_call(self, name, seconds=60):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if name in self.calls():
                return
            time.sleep(0.05)
        self.fail(f"no call of {name} within {seconds} s: {self.calls()}")

    def test_nothing_is_submitted_when_the_sweep_cannot_be_waited_for_or_run(self):
        options = ["--shards", "2", "--seeds", "1..4", "--frames", "10", "--csv", "out.csv"]
        cases = [
            ("squeue missing", {"missing": ("squeue",)}, options, r"no squeue"),
            ("scancel missing", {"missing": ("scancel",)}, options, r"no scancel"),
            ("scontrol missing", {"missing": ("scontrol",)}, options, r"no scontrol"),
            ("frames not a number", {}, ["--shards", "2", "--seeds", "1..4", "--frames", "x",
                                         "--csv", "out.csv"], r"--frames"),
            ("flies out of range", {}, ["--shards", "3", "--seeds", "1..4", "--frames", "5",
                                        "--flies", "0", "--csv", "out.csv"], r"--flies"),
            ("a bad wait limit", {}, ["--wait-limit", "soon", *options], r"--wait-limit"),
        ]
        for name, setup, args, named in cases:
            with self.subTest(name):
                shutil.rmtree(self.bin)
                os.mkdir(self.bin)
                if os.path.exists(self.log):
                    os.unlink(self.log)
                self.commands(**setup)
                status, _, err = self.finish(self.start(*args))
                self.assertEqual(status, 2, err)
                self.assertEqual(len(err.splitlines()), 1, err)
                self.assertRegex(err, named)
                self.assertNotIn("sbatch", self.calls())
                self.assertEqual(os.listdir(self.work), [])

    def test_help_prints_the_usage_and_submits_nothing(self):
        self.commands()
        for flag in ["--help", "-h"]:
            with self.subTest(flag):
                status, out, err = self.finish(self.start(flag, "--shards", "2"))
                self.assertEqual((status, err), (0, ""))
                self.assertIn("--shards N [--wait-limit TIME] SWEEP_OPTIONS... --csv FILE", out)
                self.assertIn("Exit status: 0 joined;", out)
                self.assertNotIn("SPDX", out)
                self.assertEqual(self.calls(), [])

    def test_a_controller_that_never_answers_ends_the_wait_at_its_limits(self):
        # Each squeue hangs: the call's bound ends it, and the wait's or the silence's bound
        # ends the whole; the job may go on, so its folder stays and the line says what to run.
        cases = [("wait limit", {"FLYSWARM_SLURM_CALL_SECONDS": "1"}, ["--wait-limit", "3s"],
                  "hangs", r"did not end within the wait limit of 3 s"),
                 ("silence", {"FLYSWARM_SLURM_CALL_SECONDS": "1", "FLYSWARM_SILENCE_SECONDS": "2"},
                  [], "fails", r"has not answered for \d+ s")]
        for name, env, limit, squeue, why in cases:
            with self.subTest(name):
                shutil.rmtree(self.bin)
                os.mkdir(self.bin)
                shutil.rmtree(self.work)
                os.mkdir(self.work)
                self.commands(squeue=squeue)
                status, _, err = self.finish(self.start(
                    "--shards", "2", *limit, "--seeds", "1..4", "--frames", "10", "--csv",
                    "out.csv", **env))
                self.assertEqual(status, 3, err)
                last = err.splitlines()[-1]
                self.assertRegex(last, why)
                self.assertIn("squeue -j 41", last)
                self.assertIn("scancel 41", last)
                kept = os.listdir(self.work)
                self.assertEqual(len(kept), 1, kept)
                # Named visibly, and named in the line.
                self.assertRegex(kept[0], r"^out\.csv\.parts\.")
                self.assertIn(kept[0], last)
                self.assertFalse(os.path.exists(os.path.join(self.work, "out.csv")))

    def test_an_interrupt_says_cancelled_only_when_scancel_succeeded(self):
        for scancel, cancelled in [("works", True), ("fails", False)]:
            with self.subTest(scancel=scancel):
                shutil.rmtree(self.bin)
                os.mkdir(self.bin)
                shutil.rmtree(self.work)
                os.mkdir(self.work)
                if os.path.exists(self.log):
                    os.unlink(self.log)
                self.commands(scancel=scancel)
                run = self.start("--shards", "2", "--seeds", "1..4", "--frames", "10", "--csv",
                                 "out.csv")
                self.wait_for_call("squeue")
                run.send_signal(signal.SIGINT)
                status, _, err = self.finish(run)
                self.assertEqual(status, 130, err)
                self.assertIn("scancel", self.calls())
                last = err.splitlines()[-1]
                if cancelled:
                    self.assertEqual(last, "sweep.sh: interrupted; job 41 cancelled")
                    self.assertEqual(os.listdir(self.work), [])
                else:
                    self.assertNotIn("cancelled", last)
                    self.assertIn("scancel 41", last)
                    kept = os.listdir(self.work)
                    self.assertEqual(len(kept), 1, kept)
                    self.assertIn(kept[0], last)


if __name__ == "__main__":
    LAB = os.path.abspath(sys.argv.pop(1))
    SCRIPTS = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
