#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The real flyswarm-lab's outputs beyond a plain file: what is not a regular file is written in
place and stays what it was, links stay links, standard output and descriptors by name, a reader
that goes away, a file size limit, and the progress bar on a terminal wiped at the end.
Usage: lab_outputs_test.py PATH/TO/flyswarm-lab [ignored]"""
import os
import pty
import resource
import select
import signal
import socket
import stat
import subprocess
import sys
import tempfile
import threading
import time
import unittest

from capped_run import Started, run

LAB = None
DEADLINE = 60
STATS = ["stats", "--seed", "4", "--frames", "30"]


def lab(*args, **kw):
    return run([LAB, *args], timeout=DEADLINE, **kw)


def one_line(test, done):
    lines = done.stderr.decode(errors="replace").splitlines()
    test.assertEqual(len(lines), 1, done.stderr)
    return lines[0]


class Outputs(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory(prefix="flyswarm-lab-outputs-")
        self.addCleanup(self.dir.cleanup)
        self.expected = lab(*STATS, "--csv", "-").stdout
        self.assertTrue(self.expected.startswith(b"seed,"))

    def path(self, *names):
        return os.path.join(self.dir.name, *names)

    def test_a_pipe_is_written_in_place_and_stays_a_pipe(self):
        fifo = self.path("pipe")
        os.mkfifo(fifo)
        got = []

        def read_all():
            with open(fifo, "rb") as f:
                got.append(f.read())
        reader = threading.Thread(target=read_all, daemon=True)
        reader.start()
        done = lab(*STATS, "--csv", fifo)
        reader.join(DEADLINE)
        if reader.is_alive():
            os.close(os.open(fifo, os.O_WRONLY | os.O_NONBLOCK))  # let the reader go
        self.assertFalse(reader.is_alive(), "the reader never saw the end of the pipe")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(got, [self.expected])
        self.assertTrue(stat.S_ISFIFO(os.lstat(fifo).st_mode))
        self.assertEqual(os.listdir(self.dir.name), ["pipe"])

    def test_devices_and_links_to_them_stay_what_they_were(self):
        os.symlink("/dev/null", self.path("null-link"))
        targets = ["null-link"]
        if os.geteuid() == 0:
            os.mknod(self.path("null"), 0o666 | stat.S_IFCHR, os.makedev(1, 3))
            targets.append("null")
        for name in targets:
            for args in [[*STATS, "--csv"], ["record", "--seed", "3", "--frames", "5", "--gif"],
                         ["record", "--seed", "3", "--frames", "5", "--png"],
                         ["sweep", "--seeds", "1..3", "--frames", "5", "--csv"]]:
                with self.subTest(target=name, command=args[0]):
                    done = lab(*args, self.path(name))
                    self.assertEqual(done.returncode, 0, done.stderr)
                    self.assertEqual(sorted(os.listdir(self.dir.name)), sorted(targets))
        self.assertEqual(os.readlink(self.path("null-link")), "/dev/null")
        if os.geteuid() == 0:
            self.assertTrue(stat.S_ISCHR(os.lstat(self.path("null")).st_mode))
        self.assertTrue(stat.S_ISCHR(os.stat("/dev/null").st_mode))

    def test_standard_output_and_descriptors_by_name(self):
        with open(self.path("out.csv"), "wb") as out:
            done = lab(*STATS, "--csv", "/dev/stdout", stdout=out)
        self.assertEqual(done.returncode, 0, done.stderr)
        with open(self.path("out.csv"), "rb") as f:
            self.assertEqual(f.read(), self.expected)
        read_end, write_end = os.pipe()
        with os.fdopen(read_end, "rb") as pipe:
            with Started([LAB, *STATS, "--csv", f"/dev/fd/{write_end}"],
                         pass_fds=[write_end]) as writer:
                os.close(write_end)
                got = pipe.read()
                _, err = writer.communicate(timeout=DEADLINE)
        self.assertEqual(writer.returncode, 0, err)
        self.assertEqual(got, self.expected)
        self.assertEqual(os.listdir(self.dir.name), ["out.csv"])
        # A descriptor that is not open is an output that cannot be written.
        done = lab(*STATS, "--csv", "/dev/fd/97")
        self.assertEqual(done.returncode, 2)
        self.assertEqual(one_line(self, done),
                         "flyswarm-lab: cannot write /dev/fd/97: Bad file descriptor")

    def test_a_link_stays_a_link_and_its_file_is_replaced_whole(self):
        os.mkdir(self.path("links"))
        os.mkdir(self.path("files"))
        with open(self.path("files", "old.csv"), "wb") as f:
            f.write(b"older\n")
        cases = [("to-old", "../files/old.csv"), ("to-new", "../files/new.csv"),
                 ("to-link", "to-old")]
        for link, to in cases:
            os.symlink(to, self.path("links", link))
        for link, to in cases:
            with self.subTest(link=link):
                done = lab(*STATS, "--csv", self.path("links", link))
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertEqual(os.readlink(self.path("links", link)), to)
                with open(self.path("links", link), "rb") as f:
                    self.assertEqual(f.read(), self.expected)
        self.assertEqual(sorted(os.listdir(self.path("links"))), ["to-link", "to-new", "to-old"])
        self.assertEqual(sorted(os.listdir(self.path("files"))), ["new.csv", "old.csv"])
        # A loop of links is refused.
        os.symlink("loop-b", self.path("links", "loop-a"))
        os.symlink("loop-a", self.path("links", "loop-b"))
        done = lab(*STATS, "--csv", self.path("links", "loop-a"))
        self.assertEqual(done.returncode, 2)
        self.assertIn("Too many levels of symbolic links", one_line(self, done))

    def test_a_socket_is_refused_with_one_line(self):
        server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.addCleanup(server.close)
        server.bind(self.path("socket"))
        done = lab(*STATS, "--csv", self.path("socket"))
        self.assertEqual(done.returncode, 2)
        self.assertTrue(one_line(self, done).startswith(
            f"flyswarm-lab: cannot write {self.path('socket')}: "))
        self.assertTrue(stat.S_ISSOCK(os.lstat(self.path("socket")).st_mode))
        self.assertEqual(os.listdir(self.dir.name), ["socket"])

    def test_a_reader_that_goes_away_is_a_failed_write(self):
        for args in [["stats", "--seed", "4", "--frames", "2000000", "--csv", "-"],
                     ["sweep", "--seeds", "1..100000", "--frames", "3", "--jobs", "2", "--csv",
                      "-"]]:
            with self.subTest(command=args[0]):
                run = subprocess.Popen([LAB, *args], stdout=subprocess.PIPE,
                                       stderr=subprocess.PIPE)
                try:
                    run.stdout.read(300)
                    run.stdout.close()
                    err = run.stderr.read(64 * 1024)
                    run.wait(timeout=DEADLINE)
                finally:
                    if run.poll() is None:
                        run.kill()
                        run.wait()
                    run.stderr.close()
                self.assertEqual(run.returncode, 2, err)
                self.assertEqual(err.decode().splitlines(),
                                 ["flyswarm-lab: cannot write standard output: Broken pipe"])

    def test_every_command_names_standard_output_alike(self):
        # A full device behind standard output: whichever writer meets the error first (a CSV
        # row, the PNG or GIF library, the last flush), the line names "-" in the same words.
        part = self.path("part.csv")
        done = lab("sweep", "--seeds", "1..40", "--frames", "3", "--shard", "1/1", "--csv", part)
        self.assertEqual(done.returncode, 0, done.stderr)
        for args in [[*STATS, "--csv", "-"],
                     ["trace", "--seed", "4", "--frames", "30", "--csv", "-"],
                     ["sweep", "--seeds", "1..40", "--frames", "3", "--csv", "-"],
                     ["join", "--csv", "-", part],
                     ["record", "--seed", "4", "--frames", "5", "--png", "-"],
                     ["record", "--seed", "4", "--frames", "5", "--png", "-", "--scale", "8"],
                     ["record", "--seed", "4", "--frames", "5", "--gif", "-"],
                     ["record", "--seed", "4", "--frames", "5", "--gif", "-", "--scale", "8"]]:
            with self.subTest(command=args):
                with open("/dev/full", "wb") as full:
                    done = lab(*args, stdout=full)
                self.assertEqual(done.returncode, 2, done.stderr)
                self.assertTrue(one_line(self, done).startswith(
                    "flyswarm-lab: cannot write standard output: "), done.stderr)

    def test_a_file_size_limit_fails_the_output_and_leaves_no_file(self):
        def limited():
            resource.setrlimit(resource.RLIMIT_FSIZE, (2000, resource.RLIM_INFINITY))
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)

        # 2.8 KB of rows fit in the stream's buffer: only the last flush fails.
        for args in [["stats", "--seed", "4", "--frames", "35", "--csv"],
                     ["stats", "--seed", "4", "--frames", "3000", "--csv"],
                     ["record", "--seed", "4", "--frames", "10", "--png"],
                     ["record", "--seed", "4", "--frames", "10", "--gif"],
                     ["sweep", "--seeds", "1..200", "--frames", "2", "--csv"]]:
            with self.subTest(command=args):
                done = lab(*args, self.path("big"), preexec_fn=limited)
                self.assertEqual(done.returncode, 2, done.stderr)
                self.assertEqual(one_line(self, done),
                                 f"flyswarm-lab: cannot write {self.path('big')}: File too large")
                self.assertEqual(os.listdir(self.dir.name), [])


class ProgressBar(unittest.TestCase):
    """On a terminal the bar shows after a second and is wiped when a signal ends the work (the
    bar at a normal end: lab_cli_test.py)."""

    def run_on_terminal(self, args, interrupt):
        leader, follower = pty.openpty()
        self.addCleanup(os.close, leader)
        run = subprocess.Popen([LAB, *args], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=follower)
        os.close(follower)
        seen = b""
        deadline = time.monotonic() + DEADLINE
        try:
            while time.monotonic() < deadline:
                ready, _, _ = select.select([leader], [], [], 0.05)
                if ready:
                    try:
                        chunk = os.read(leader, 4096)
                    except OSError:
                        break  # the lab is gone and so is the terminal's other end
                    if not chunk:
                        break
                    seen += chunk
                    if interrupt and b"left" in seen and run.poll() is None:
                        run.send_signal(signal.SIGINT)
                        interrupt = False
                if len(seen) > 1 << 20:
                    break
            run.wait(timeout=DEADLINE)
        finally:
            if run.poll() is None:
                run.kill()
                run.wait()
        return run.returncode, seen

    def test_the_bar_is_wiped_at_the_end(self):
        with tempfile.TemporaryDirectory() as folder:
            out = os.path.join(folder, "out")
            cases = [(["record", "--seed", "2", "--frames", "1000000000", "--png", out], True,
                      130),
                     (["stats", "--seed", "2", "--frames", "1000000000", "--every", "100000",
                       "--csv", out], True, 130),
                     (["sweep", "--seeds", "1..5", "--frames", "1000000000", "--jobs", "2",
                       "--csv", out], True, 130)]
            for args, interrupt, want in cases:
                with self.subTest(command=args[0], interrupted=interrupt):
                    status, seen = self.run_on_terminal(args, interrupt)
                    self.assertEqual(status, want, seen[-300:])
                    last_bar = seen.rindex(b"left")
                    self.assertIn(b"\r\x1b[K", seen[last_bar:], seen[-300:])
                    tail = seen[last_bar:].split(b"\r\x1b[K", 1)[1]
                    # After the wipe only the lab's own closing line, if any.
                    self.assertNotIn(b"left", tail)
                    self.assertNotIn(b"#", tail)


if __name__ == "__main__":
    LAB = sys.argv.pop(1)
    if len(sys.argv) > 1 and not sys.argv[1].startswith("-"):
        sys.argv.pop(1)
    unittest.main(verbosity=2)
