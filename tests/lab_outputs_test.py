#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The real flyswarm-lab's outputs beyond a plain file: what is not a regular file is written in
place and stays what it was, links stay links, standard output and descriptors by name, a reader
that goes away, a file size limit, and the progress bar on a terminal wiped at the end.
Usage: lab_outputs_test.py PATH/TO/flyswarm-lab [ignored]"""
import os
import pty
import re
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

from harness import keeper  # noqa: E402
from harness.children import Started, run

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

    def test_names_under_the_descriptor_folders_that_are_no_descriptor_are_files(self):
        # With descriptor 10 open: a name that is no number must not be taken for one.
        names = ["/dev/fd/:", "/dev/fd/a3", "/dev/fd/1a", "/dev/fd/10:", "/proc/self/fd/:",
                 "/proc/self/fd/a3", "/proc/self/fd/10a"]
        with open(self.path("ten"), "wb") as ten:
            for name in names:
                with self.subTest(name=name):
                    done = run([LAB, *STATS, "--csv", name], timeout=DEADLINE,
                               preexec_fn=lambda fd=ten.fileno(): os.dup2(fd, 10),
                               pass_fds=[ten.fileno()])
                    self.assertEqual(done.returncode, 2, done.stderr)
                    self.assertEqual(one_line(self, done), f"flyswarm-lab: cannot write {name}: "
                                                           "No such file or directory")
        self.assertEqual(os.path.getsize(self.path("ten")), 0)

    def test_a_closed_standard_output_or_error_takes_the_output_and_discards_it(self):
        for closed in (1, 2):
            with self.subTest(closed=closed):
                done = run([LAB, *STATS, "--csv", "/dev/stderr" if closed == 2 else "-"],
                           timeout=DEADLINE, preexec_fn=lambda fd=closed: os.close(fd))
                self.assertEqual((done.returncode, done.stdout, done.stderr), (0, b"", b""))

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

    def test_a_file_size_limit_under_its_default_signal_is_a_failed_write(self):
        # As a shell's ulimit -f leaves it: SIGXFSZ would kill the lab silently, with its
        # temporary file left behind.
        def limited():
            resource.setrlimit(resource.RLIMIT_FSIZE, (8192, resource.RLIM_INFINITY))
            signal.signal(signal.SIGXFSZ, signal.SIG_DFL)

        part = self.path("part.csv")
        lab("sweep", "--seeds", "1..400", "--frames", "1", "--shard", "1/1", "--csv", part)
        for args in [["stats", "--seed", "1", "--frames", "20000", "--csv"],
                     ["trace", "--seed", "1", "--frames", "2000", "--csv"],
                     ["sweep", "--seeds", "1..400", "--frames", "1", "--csv"],
                     ["record", "--seed", "4", "--frames", "10", "--scale", "4", "--png"],
                     ["record", "--seed", "4", "--frames", "400", "--scale", "2", "--gif"],
                     ["join", part, "--csv"]]:
            with self.subTest(command=args):
                done = lab(*args, self.path("big"), preexec_fn=limited)
                self.assertEqual(done.returncode, 2, done.stderr)
                self.assertEqual(one_line(self, done),
                                 f"flyswarm-lab: cannot write {self.path('big')}: File too large")
                self.assertEqual(os.listdir(self.dir.name), ["part.csv"])

    def test_a_killed_runs_temporary_file_is_removed_by_the_next_run(self):
        part = self.path("part.csv")
        lab("sweep", "--seeds", "1..4", "--frames", "1", "--shard", "1/1", "--csv", part)
        target = self.path("out")
        for long, short in [(["stats", "--seed", "2", "--frames", "1000000000", "--every",
                              "1000000"], ["stats", "--seed", "2", "--frames", "5"]),
                            (["trace", "--seed", "2", "--frames", "1000000000", "--every",
                              "1000000"], ["trace", "--seed", "2", "--frames", "5"]),
                            (["record", "--seed", "2", "--frames", "1000000000"],
                             ["record", "--seed", "2", "--frames", "5"]),
                            (None, ["join", part])]:
            output = "--png" if short[0] == "record" else "--csv"
            with self.subTest(command=short[0]):
                if long is None:
                    # join is over too soon to be killed: its temporary file, made by hand.
                    with open(target + ".Ab3dE9", "wb") as f:
                        f.write(b"seed,frames\n")
                else:
                    with Started([LAB, *long, output, target], stdout=subprocess.DEVNULL):
                        deadline = time.monotonic() + DEADLINE
                        while time.monotonic() < deadline and len(os.listdir(self.dir.name)) < 2:
                            time.sleep(0.01)
                    # Leaving the block killed it with SIGKILL: its temporary file is left.
                left = sorted(os.listdir(self.dir.name))
                self.assertEqual(len(left), 2, left)
                self.assertTrue(left[0].startswith("out."), left)
                lab(*short, output, target)
                self.assertEqual(sorted(os.listdir(self.dir.name)), ["out", "part.csv"])
                os.unlink(target)

    def test_a_failed_write_names_its_real_cause_and_standard_output(self):
        # Into a pipe whose reader is gone before the lab starts, and into /dev/full: the data
        # outputs and the help and version alike, status 2 and one line.
        gif = ["record", "--seed", "4", "--frames", "20", "--gif"]
        png = ["record", "--seed", "4", "--frames", "20", "--png"]
        cases = [(gif + ["-"], "standard output"), (png + ["-"], "standard output"),
                 (STATS + ["--csv", "-"], "standard output"), (["--help"], "standard output"),
                 (["--version"], "standard output"), (["sweep", "--help"], "standard output")]
        for args, name in cases:
            for into, cause in [("pipe", "Broken pipe"), ("/dev/full", "No space left on device")]:
                with self.subTest(args=args, into=into):
                    if into == "pipe":
                        reader, writer = os.pipe()
                        os.close(reader)
                    else:
                        writer = os.open(into, os.O_WRONLY)
                    try:
                        done = lab(*args, stdout=writer)
                    finally:
                        os.close(writer)
                    self.assertEqual(done.returncode, 2, done.stderr)
                    self.assertEqual(one_line(self, done),
                                     f"flyswarm-lab: cannot write {name}: {cause}")
        for args in [gif + ["/dev/full"], png + ["/dev/full"]]:
            with self.subTest(args=args):
                done = lab(*args)
                self.assertEqual(done.returncode, 2, done.stderr)
                self.assertEqual(one_line(self, done),
                                 "flyswarm-lab: cannot write /dev/full: No space left on device")

    def test_a_picture_is_not_written_into_a_terminal(self):
        for option, what in [("--png", "a PNG picture"), ("--gif", "a GIF movie")]:
            for target in ["-", "/dev/stdout"]:
                with self.subTest(option=option, target=target):
                    leader, follower = pty.openpty()
                    try:
                        done = lab("record", "--seed", "4", "--frames", "2", option, target,
                                   stdout=follower)
                        os.close(follower)
                        follower = None
                        seen = b""
                        while select.select([leader], [], [], 0.2)[0]:
                            try:
                                chunk = os.read(leader, 4096)
                            except OSError:
                                break
                            if not chunk:
                                break
                            seen += chunk
                    finally:
                        os.close(leader)
                        if follower is not None:
                            os.close(follower)
                    self.assertEqual(done.returncode, 2, done.stderr)
                    self.assertEqual(seen, b"")
                    self.assertEqual(one_line(self, done),
                                     f"flyswarm-lab: record: standard output is a terminal; "
                                     f"{what} is not written to it (redirect it to a file or a "
                                     f"pipe); see: flyswarm-lab record --help")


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
                    # Every bar counts towards the true total, and never back or past it.
                    total = 5 if args[0] == "sweep" else 1000000000
                    counts = [(int(d), int(t)) for d, t in
                              re.findall(rb"\] (\d+)/(\d+) (?:frames|runs),", seen)]
                    self.assertTrue(counts, seen[-300:])
                    self.assertEqual({t for _, t in counts}, {total}, counts[-3:])
                    done = [d for d, _ in counts]
                    self.assertEqual(done, sorted(done))
                    self.assertLessEqual(done[-1], total)


if __name__ == "__main__":
    # Whatever ends this test, a failed case or a timeout, nothing it started outlives it.
    keeper.guard()
    LAB = sys.argv.pop(1)
    if len(sys.argv) > 1 and not sys.argv[1].startswith("-"):
        sys.argv.pop(1)
    unittest.main(verbosity=2)
