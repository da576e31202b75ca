#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The tests' own child helper: a child that outlives its time, fails its test or writes without
end leaves no process behind, and what is captured stays under the cap; and the keeper: a
guarded test killed in any way leaves nothing of what it started."""
import os
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import children as capped_run  # noqa: E402
from harness import keeper  # noqa: E402


def alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    with open(f"/proc/{pid}/stat") as stat:
        return stat.read().rsplit(")", 1)[1].split()[0] != "Z"


class CappedRun(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)

    def grandchild(self):
        """A shell that starts a background child, writes its pid to a file and waits."""
        path = os.path.join(self.dir.name, "pid")
        return ["sh", "-c", f"sleep 600 & echo $! > {path}; wait"], path

    def wait_pid(self, path):
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            if os.path.exists(path):
                with open(path) as f:
                    text = f.read().strip()
                if text:
                    # Even when the helper fails, the test leaves nothing behind.
                    pid = int(text)
                    self.addCleanup(lambda: alive(pid) and os.kill(pid, signal.SIGKILL))
                    return pid
            time.sleep(0.01)
        self.fail("the child never started its own child")

    def wait_gone(self, pid):
        deadline = time.monotonic() + 30
        while alive(pid) and time.monotonic() < deadline:
            time.sleep(0.01)
        self.assertFalse(alive(pid), f"process {pid} outlived the test's child")

    def test_a_timeout_kills_the_childs_whole_group(self):
        argv, path = self.grandchild()
        with capped_run.Started(argv) as child:
            pid = self.wait_pid(path)
            with self.assertRaises(subprocess.TimeoutExpired):
                child.communicate(timeout=0.5)
        self.wait_gone(pid)
        self.assertEqual(child.returncode, -signal.SIGKILL)

    def test_an_exception_in_the_test_kills_the_childs_whole_group(self):
        argv, path = self.grandchild()
        with self.assertRaises(KeyError):
            with capped_run.Started(argv):
                pid = self.wait_pid(path)
                raise KeyError("a failing test")
        self.wait_gone(pid)

    def test_a_runaway_writer_is_stopped_at_the_cap(self):
        for argv in (["yes"], ["sh", "-c", "yes >&2"]):
            with self.subTest(argv=argv):
                with capped_run.Started(argv) as child:
                    with self.assertRaises(capped_run.OutputTooLarge):
                        child.communicate(timeout=120)
                    self.assertLessEqual(len(child.out) + len(child.err),
                                         capped_run.OUTPUT_LIMIT + (1 << 16))
                self.assertEqual(child.returncode, -signal.SIGKILL)

    def test_run_gives_the_status_and_both_outputs(self):
        done = capped_run.run(["sh", "-c", "printf out; printf err >&2; exit 3"], timeout=30)
        self.assertEqual((done.returncode, done.stdout, done.stderr), (3, b"out", b"err"))


# A guarded test that starts one of each kind of process the keeper ends, prints their ids and
# waits to be killed: a child in its group; a grandchild left in its session by a parent that
# ended (as a daemon forks away, out of reach of a kill of the test's descendants); a child of
# its own session, noted; another one, released (the test ended it: the keeper must leave that
# number alone, which another process may hold by now); a daemon noted by its id (on SIGTERM it writes whether the noted command ran
# before); and a grandchild in a session of its own, left behind, marked by its environment.
GUARDED = """
import os, signal, subprocess, sys, time
sys.path.insert(0, {tests!r})
from harness import keeper
keeper.guard()
folder = {folder!r}
def left_behind(command, env=None):
    return int(subprocess.run(["sh", "-c", command + " > /dev/null 2>&1 & echo $!"], env=env,
                              capture_output=True, check=True).stdout)
plain = subprocess.Popen(["sleep", "600"]).pid
escaped = left_behind("sleep 600")
session = subprocess.Popen(["sleep", "600"], start_new_session=True).pid
keeper.hold_session(session)
# As a process of another's that took the number of one the test ended: nothing of the test's.
released = subprocess.Popen(["sleep", "600"], start_new_session=True, env={{}}).pid
keeper.hold_session(released)
keeper.release_session(released)
daemon = subprocess.Popen([sys.executable, "-c", "import os, signal, time\\n"
    "def term(*_):\\n"
    "    open(os.path.join({folder!r}, 'daemon'), 'w').write("
    "'after' if os.path.exists(os.path.join({folder!r}, 'command')) else 'before')\\n"
    "    os._exit(0)\\n"
    "signal.signal(signal.SIGTERM, term)\\n"
    "print(flush=True)\\n"
    "while True: time.sleep(1)\\n"], start_new_session=True, stdout=subprocess.PIPE)
daemon.stdout.readline()  # its SIGTERM handler is in place
keeper.hold_process(daemon.pid, key="cluster")
keeper.hold_command(["touch", os.path.join(folder, "command")], key="cluster")
marked = left_behind("setsid sleep 600", dict(os.environ, FLYSWARM_KEEPER_TEST=folder))
keeper.hold_marker("FLYSWARM_KEEPER_TEST", folder)
print(plain, escaped, session, released, daemon.pid, marked, flush=True)
time.sleep(600)
"""


def descendants(pid):
    """The process and every process below it, as CTest's timeout finds them to kill."""
    found, parents = [pid], {}
    for name in os.listdir("/proc"):
        try:
            with open(f"/proc/{name}/stat") as stat:
                parents.setdefault(int(stat.read().rsplit(")", 1)[1].split()[1]), []).append(
                    int(name))
        except (OSError, ValueError):
            continue
    for parent in found:
        found += parents.get(parent, [])
    return found


def kill_tree(pid):
    """As CTest's timeout: the test stopped, then everything below it, then the test."""
    try:
        os.kill(pid, signal.SIGSTOP)
    except ProcessLookupError:
        return
    for each in reversed(descendants(pid)):
        try:
            os.kill(each, signal.SIGKILL)
        except ProcessLookupError:
            pass


class Keeper(unittest.TestCase):
    # How the test ends, and whether its children outlive that: killed with the test, the
    # daemon takes no SIGTERM, and the command that needs it is not run.
    ENDINGS = [("SIGKILL to the test alone", lambda pid: os.kill(pid, signal.SIGKILL), True),
               ("SIGKILL to the test and all below it, as CTest's timeout", kill_tree, False),
               ("SIGTERM to the test", lambda pid: os.kill(pid, signal.SIGTERM), True)]

    def test_whatever_ends_a_guarded_test_ends_what_it_started(self):
        tests = os.path.dirname(os.path.abspath(__file__))
        # Started as CTest starts it (it can lead a session of its own), or as a shell's job
        # (it leads its group already, and keeps it).
        rows = [(what, end, outlive, leader) for what, end, outlive in self.ENDINGS
                for leader in (False, True)]
        for what, end, children_outlive_it, leader in rows:
            with self.subTest(ending=what, group_leader=leader), \
                    tempfile.TemporaryDirectory() as folder:
                env = {k: v for k, v in os.environ.items() if k != keeper.REGISTRY}
                test = subprocess.Popen([sys.executable, "-c",
                                         GUARDED.format(tests=tests, folder=folder)],
                                        env=env, stdout=subprocess.PIPE,
                                        process_group=0 if leader else None)
                self.addCleanup(kill_tree, test.pid)
                with test.stdout:
                    pids = [int(word) for word in test.stdout.readline().split()]
                self.assertEqual(len(pids), 6)
                plain, escaped, session, released, daemon, marked = pids
                for pid in pids:
                    self.addCleanup(lambda pid=pid: alive(pid) and os.kill(pid, signal.SIGKILL))
                end(test.pid)
                test.wait()
                for pid in (plain, escaped, session, daemon, marked):
                    self.wait_gone(pid)
                if children_outlive_it:
                    with open(os.path.join(folder, "daemon")) as daemon_file:
                        self.assertEqual(daemon_file.read(), "after",
                                         "the daemon was stopped before the command ran")
                    self.assertTrue(alive(released), "the keeper ended a session it was told "
                                                     "the test had ended itself")
                else:
                    self.assertEqual(os.listdir(folder), [],
                                     "a command was run for a daemon that was gone")

    def wait_gone(self, pid):
        deadline = time.monotonic() + 30
        while alive(pid) and time.monotonic() < deadline:
            time.sleep(0.01)
        self.assertFalse(alive(pid), f"process {pid} outlived the guarded test")


if __name__ == "__main__":
    unittest.main(verbosity=2)
