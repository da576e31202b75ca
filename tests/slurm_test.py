#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""scripts/slurm/sweep.sh on a real one-node Slurm cluster, brought up in a temporary folder
on 127.0.0.1 with its own slurm.conf, ports and munge socket, its daemons started and stopped
by their process ids. A sweep as a job array of several parts, joined, equals the same sweep
run here byte for byte; a failing task fails the whole with a clear line and no file.
Usage: slurm_test.py PATH/TO/flyswarm-lab PATH/TO/scripts/slurm"""
import os
import random
import signal
import socket
import stat
import subprocess
import sys
import tempfile
import time
import unittest

LAB = None
SCRIPTS = None


def free_port_pair():
    # Two neighbouring ports, free now, in a range that services and ephemeral ports avoid.
    for _ in range(200):
        port = random.randrange(20000, 30000)
        try:
            for p in (port, port + 1):
                with socket.socket() as s:
                    s.bind(("127.0.0.1", p))
            return port
        except OSError:
            continue
    raise RuntimeError("no two free ports found")


def wait_for(condition, what, daemons, seconds=60):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if condition():
            return
        for daemon in daemons:
            if daemon.poll() is not None:
                raise AssertionError(f"{daemon.args[0]} ended with status {daemon.returncode} "
                                     f"while waiting for {what}")
        time.sleep(0.1)
    raise AssertionError(f"waited {seconds} s for {what}")


class Cluster:
    """munged, slurmctld and slurmd in the foreground, as children of this process."""

    def __init__(self, folder):
        self.folder = folder
        self.daemons = []
        # munged wants every folder above its socket open to all and writable by none but us.
        os.chmod(folder, 0o755)
        munge = os.path.join(folder, "munge")
        os.mkdir(munge)
        os.chmod(munge, 0o755)
        for sub in ["state", "spool", "log"]:
            os.mkdir(os.path.join(folder, sub))
        self.key = os.path.join(munge, "munge.key")
        subprocess.run(["mungekey", "--create", "--keyfile", self.key], check=True)
        os.chmod(self.key, stat.S_IRUSR | stat.S_IWUSR)
        self.socket = os.path.join(munge, "munge.socket")
        port = free_port_pair()
        host = socket.gethostname().split(".")[0]
        user = self.user = subprocess.run(["id", "-un"], capture_output=True,
                                          text=True).stdout.strip()
        self.conf = os.path.join(folder, "slurm.conf")
        with open(self.conf, "w") as f:
            f.write(f"""ClusterName=flyswarmtest
SlurmctldHost={host}(127.0.0.1)
SlurmctldPort={port}
SlurmdPort={port + 1}
SlurmUser={user}
SlurmdUser={user}
AuthType=auth/munge
AuthInfo=socket={self.socket}
CredType=cred/munge
StateSaveLocation={folder}/state
SlurmdSpoolDir={folder}/spool
SlurmctldPidFile={folder}/slurmctld.pid
SlurmdPidFile={folder}/slurmd.pid
SlurmctldLogFile={folder}/log/slurmctld.log
SlurmdLogFile={folder}/log/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
SlurmdParameters=config_overrides
MpiDefault=none
ReturnToService=2
MinJobAge=600
SchedulerParameters=sched_interval=1
NodeName=node1 NodeHostname={host} NodeAddr=127.0.0.1 CPUs=8 State=UNKNOWN
PartitionName=test Nodes=node1 Default=YES MaxTime=INFINITE State=UP
""")
        # The clients talk to this cluster alone, also when the tests run inside a Slurm job.
        self.env = {k: v for k, v in os.environ.items() if not k.startswith(("SLURM", "SBATCH"))}
        self.env["SLURM_CONF"] = self.conf

    def start(self):
        with open(os.path.join(self.folder, "log", "daemons.log"), "ab") as log:
            self.start_daemons(log)

        def idle():
            done = subprocess.run(["sinfo", "--noheader", "--format", "%T"], env=self.env,
                                  capture_output=True, text=True)
            return done.returncode == 0 and done.stdout.strip() == "idle"
        wait_for(idle, "the node to be idle", self.daemons)

    def start_daemons(self, log):
        for command in [["munged", "--foreground", "--socket", self.socket, "--key-file",
                         self.key, "--pid-file", os.path.join(self.folder, "munged.pid"),
                         "--log-file", os.path.join(self.folder, "log", "munged.log"),
                         "--seed-file", os.path.join(self.folder, "munge", "munged.seed")],
                        ["slurmctld", "-D", "-i", "-f", self.conf],
                        ["slurmd", "-D", "-f", self.conf, "-N", "node1"]]:
            if command[0] == "slurmctld":
                wait_for(lambda: os.path.exists(self.socket), "munged's socket", self.daemons)
            self.daemons.append(subprocess.Popen(command, env=self.env, stdout=log,
                                                 stderr=log, stdin=subprocess.DEVNULL))

    def stop(self):
        # Jobs still there (a test that failed half-way) are cancelled and waited for, so that
        # no task outlives the cluster; then slurmd, the controller and munged, each by its own
        # process.
        if len(self.daemons) == 3 and all(d.poll() is None for d in self.daemons):
            subprocess.run(["scancel", "--full", "--user", self.user], env=self.env,
                           capture_output=True)

            def no_jobs():
                queue = subprocess.run(["squeue", "--noheader"], env=self.env,
                                       capture_output=True, text=True)
                return queue.returncode != 0 or queue.stdout == ""
            try:
                wait_for(no_jobs, "the jobs to end", self.daemons)
            except AssertionError as error:
                print(error, file=sys.stderr)
        for daemon in reversed(self.daemons):
            daemon.terminate()
            try:
                daemon.wait(timeout=30)
            except subprocess.TimeoutExpired:
                daemon.kill()
                daemon.wait()
        self.daemons = []

    def logs(self):
        texts = []
        for name in sorted(os.listdir(os.path.join(self.folder, "log"))):
            with open(os.path.join(self.folder, "log", name), errors="replace") as f:
                texts.append(f"--- {name}\n" + f.read()[-3000:])
        return "\n".join(texts)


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
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)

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
    LAB = os.path.abspath(sys.argv.pop(1))
    SCRIPTS = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
