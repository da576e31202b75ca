# SPDX-License-Identifier: MIT
"""A real one-node Slurm cluster, brought up in a temporary folder on 127.0.0.1 with its own
slurm.conf, ports and munge socket, its daemons started and stopped by their process ids."""
import os
import random
import socket
import stat
import subprocess
import sys
import time

from . import keeper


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
        # Should the test end before stop(), cut by a timeout or killed, its keeper cancels the
        # jobs, then stops the daemons by their ids, then ends any process of this cluster's.
        keeper.hold_command(["scancel", "--full", "--user", self.user], self.env,
                            until_empty=["squeue", "--noheader"], key=self.conf)
        keeper.hold_marker("SLURM_CONF", self.conf)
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
            keeper.hold_process(self.daemons[-1].pid, key=self.conf)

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
        keeper.release(self.conf)

    def logs(self):
        texts = []
        for name in sorted(os.listdir(os.path.join(self.folder, "log"))):
            with open(os.path.join(self.folder, "log", name), errors="replace") as f:
                texts.append(f"--- {name}\n" + f.read()[-3000:])
        return "\n".join(texts)
