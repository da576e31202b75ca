#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The tests' own child helper: a child that outlives its time, fails its test or writes without
end leaves no process behind, and what is captured stays under the cap."""
import os
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import children as capped_run  # noqa: E402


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


if __name__ == "__main__":
    unittest.main(verbosity=2)
