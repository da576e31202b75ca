#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""scripts/slurm/sweep.sh on a real one-node Slurm cluster, brought up in a temporary folder
on 127.0.0.1 with its own slurm.conf, ports and munge socket, its daemons started and stopped
by their process ids. A sweep as a job array of several parts, joined, equals the same sweep
run here byte for byte; a failing task fails the whole with a clear line and no file.
Usage: slurm_test.py PATH/TO/flyswarm-lab PATH/TO/scripts/slurm"""
import os
import signal
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
# pylint: disable=wrong-import-position
from harness import keeper  # noqa: E402
from harness.children import kill_group  # noqa: E402
from harness.cluster import Cluster, wait_for  # noqa: E402

LAB = None
SCRIPTS = None


class SlurmSweep(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.TemporaryDirectory(prefix="flyswarm-slurm-")
        cls.cluster = Cluster(cls.dir.name)
        try:
            cls.cluster.start()
        except BaseException:
            print(cls.cluster.logs(), file=sys.stderr)
            cls.cluster.stop()
            cls.dir.cleanup()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.cluster.stop()
        cls.dir.cleanup()

    def setUp(self):
        self.work = tempfile.mkdtemp(dir=self.dir.name, prefix="work-")

    def sweep_sh(self, *args, lab=None):
        env = dict(self.cluster.env, FLYSWARM_LAB=lab or LAB, FLYSWARM_POLL_SECONDS="0.2")
        done = subprocess.run([os.path.join(SCRIPTS, "sweep.sh"), *args], env=env,
                              capture_output=True, text=True, timeout=240)
        if done.returncode not in (0, 2, 3):
            print(self.cluster.logs(), file=sys.stderr)
        return done

    def test_the_joined_parts_are_the_local_sweep_byte_for_byte(self):
        options = ["--seeds", "1..9", "--frames", "400", "--hunger", "0.3,0.8", "--fear", "0.2"]
        local = os.path.join(self.work, "local.csv")
        subprocess.run([LAB, "sweep", *options, "--jobs", "2", "--csv", local], check=True)
        for shards in ["5", "1", "20"]:  # 20 parts of 18 runs: two are empty
            with self.subTest(shards=shards):
                joined = os.path.join(self.work, f"joined-{shards}.csv")
                done = self.sweep_sh("--shards", shards, *options, "--csv", joined)
                self.assertEqual(done.returncode, 0, done.stderr)
                with open(local, "rb") as a, open(joined, "rb") as b:
                    self.assertEqual(a.read(), b.read())
        # The parts' folders went with the join.
        self.assertEqual(sorted(os.listdir(self.work)),
                         ["joined-1.csv", "joined-20.csv", "joined-5.csv", "local.csv"])

    def test_a_failing_task_fails_the_sweep_and_writes_no_file(self):
        # A flyswarm-lab that fails for part 3 alone, as a task on a broken node would.
        broken = os.path.join(self.work, "broken-lab")
        with open(broken, "w") as f:
            f.write(f"""#!/bin/sh
case " $* " in *" 3/4 "*) echo "flyswarm-lab: no space left on this node" >&2; exit 3 ;; esac
exec {LAB} "$@"
""")
        os.chmod(broken, 0o755)
        target = os.path.join(self.work, "failed.csv")
        done = self.sweep_sh("--shards", "4", "--seeds", "1..8", "--frames", "100", "--csv",
                             target, lab=broken)
        self.assertEqual(done.returncode, 3, done.stderr)
        lines = done.stderr.splitlines()
        failures = [line for line in lines if " ended " in line]
        self.assertEqual(len(failures), 1, done.stderr)
        self.assertRegex(failures[0], r"^sweep\.sh: task 3 of job \d+ ended FAILED \(exit code "
                                      r"3:0\): flyswarm-lab: no space left on this node$")
        self.assertFalse(os.path.exists(target))
        # What the user needs to look into it stays: the tasks' output and the parts done.
        kept = [n for n in os.listdir(self.work) if n.startswith("failed.csv.parts.")]
        self.assertEqual(len(kept), 1)
        self.assertIn(kept[0], lines[-1])
        names = sorted(os.listdir(os.path.join(self.work, kept[0])))
        self.assertEqual(names, ["part-1.csv", "part-2.csv", "part-4.csv", "task-1.out",
                                 "task-2.out", "task-3.out", "task-4.out"])

    def test_bad_sweep_options_are_refused_before_anything_is_submitted(self):
        target = os.path.join(self.work, "bad.csv")
        done = self.sweep_sh("--shards", "2", "--seeds", "1..2", "--frames", "-1", "--csv",
                             target)
        self.assertEqual(done.returncode, 2, done.stderr)
        self.assertEqual(len(done.stderr.splitlines()), 1, done.stderr)
        self.assertIn("--frames", done.stderr)
        self.assertEqual(os.listdir(self.work), [])
        queue = subprocess.run(["squeue", "--noheader"], env=self.cluster.env,
                               capture_output=True, text=True, check=True)
        self.assertEqual(queue.stdout, "")

    def test_an_interrupted_sweep_cancels_its_job_and_leaves_nothing(self):
        target = os.path.join(self.work, "long.csv")
        env = dict(self.cluster.env, FLYSWARM_LAB=LAB, FLYSWARM_POLL_SECONDS="0.2")
        run = subprocess.Popen([os.path.join(SCRIPTS, "sweep.sh"), "--shards", "3", "--seeds",
                                "1..3000", "--frames", "100000", "--csv", target], env=env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True,
                               start_new_session=True)
        self.addCleanup(kill_group, run)

        def running():
            queue = subprocess.run(["squeue", "--noheader", "--format", "%T"], env=env,
                                   capture_output=True, text=True)
            return "RUNNING" in queue.stdout
        try:
            wait_for(running, "a task of the job to run", [run])
        finally:
            run.send_signal(signal.SIGINT)
            _, err = run.communicate(timeout=60)
        self.assertEqual(run.returncode, 130, err)
        self.assertRegex(err.splitlines()[-1], r"^sweep\.sh: interrupted; job \d+ cancelled$")

        def empty():
            queue = subprocess.run(["squeue", "--noheader"], env=env, capture_output=True,
                                   text=True)
            return queue.returncode == 0 and queue.stdout == ""
        wait_for(empty, "the cancelled job to leave the queue", self.cluster.daemons)
        self.assertEqual(os.listdir(self.work), [])

    def test_a_bad_command_line_submits_nothing(self):
        cases = [["--seeds", "1..2", "--frames", "1", "--csv", "x.csv"],
                 ["--shards", "0", "--seeds", "1..2", "--frames", "1", "--csv", "x.csv"],
                 ["--shards", "1001", "--seeds", "1..2", "--frames", "1", "--csv", "x.csv"],
                 ["--shards", "2x", "--seeds", "1..2", "--frames", "1", "--csv", "x.csv"],
                 ["--shards", "2", "--seeds", "1..2", "--frames", "1"],
                 ["--shards", "2", "--seeds", "1..2", "--frames", "1", "--csv", "-"],
                 ["--shards", "2", "--jobs", "3", "--seeds", "1..2", "--frames", "1", "--csv",
                  "x.csv"],
                 ["--shards", "2", "--shard", "1/2", "--seeds", "1..2", "--frames", "1",
                  "--csv", "x.csv"]]
        for args in cases:
            with self.subTest(args=args):
                done = subprocess.run([os.path.join(SCRIPTS, "sweep.sh"), *args],
                                      env=dict(self.cluster.env, FLYSWARM_LAB=LAB),
                                      cwd=self.work, capture_output=True, text=True, timeout=60)
                self.assertEqual(done.returncode, 2, done.stderr)
                self.assertEqual(len(done.stderr.splitlines()), 1, done.stderr)
                self.assertEqual(os.listdir(self.work), [])
        queue = subprocess.run(["squeue", "--noheader"], env=self.cluster.env,
                               capture_output=True, text=True, check=True)
        self.assertEqual(queue.stdout, "")


if __name__ == "__main__":
    # Whatever ends this test, a failed case or a timeout, nothing it started outlives it.
    keeper.guard()
    LAB = os.path.abspath(sys.argv.pop(1))
    SCRIPTS = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
