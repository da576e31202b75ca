#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The real flyswarm-lab sweep --shard and join: any number of parts joins to the bytes of the
whole sweep, a part resumes like a sweep, and every way the parts can fail to be one whole
sweep is refused with one line that names the part, status 2 and no file.
Usage: lab_join_test.py PATH/TO/flyswarm-lab"""
import os
import signal
import subprocess
import sys
import tempfile
import time
import unittest

from harness import keeper
from harness.children import kill_group

LAB = None
SWEEP = ["--seeds", "3..9", "--frames", "250", "--hunger", "0.2,0.7", "--dung", "100,100"]


def lab(*args, check=True):
    done = subprocess.run([LAB, *args], capture_output=True, timeout=60)
    if check and done.returncode != 0:
        raise AssertionError(f"{args}: status {done.returncode}: {done.stderr!r}")
    return done


class Join(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)
        self.whole = self.path("whole.csv")
        lab("sweep", *SWEEP, "--jobs", "3", "--csv", self.whole)
        with open(self.whole, "rb") as f:
            self.expected = f.read()
        # The line end the lab writes, and the other one.
        self.eol = b"\r\n" if self.expected.split(b"\n")[0].endswith(b"\r") else b"\n"
        self.other_eol = b"\n" if self.eol == b"\r\n" else b"\r\n"

    def path(self, name):
        return os.path.join(self.dir.name, name)

    def parts(self, n, options=SWEEP, prefix="part"):
        names = []
        for k in range(1, n + 1):
            names.append(self.path(f"{prefix}-{k}.csv"))
            lab("sweep", *options, "--shard", f"{k}/{n}", "--jobs", "2", "--csv", names[-1])
        return names

    def read(self, name):
        with open(name, "rb") as f:
            return f.read()

    def test_any_number_of_parts_joins_to_the_whole_sweep(self):
        eol = self.eol
        runs = self.expected.count(eol) - 1
        for n in [1, 2, 3, runs, runs + 3]:  # more parts than runs: some parts are empty
            with self.subTest(parts=n):
                names = self.parts(n, prefix=f"n{n}")
                sizes = [self.read(name).count(eol) - 2 for name in names]
                self.assertEqual(sum(sizes), runs)
                self.assertLessEqual(max(sizes) - min(sizes), 1)
                for name in names:
                    data = self.read(name)
                    self.assertTrue(data.startswith(self.expected.split(eol)[0] + eol))
                    self.assertTrue(data.endswith(
                        eol + f"# part {names.index(name) + 1}/{n} of {runs} runs: --seeds 3..9 "
                        "--frames 250 --hunger 0.2,0.7 --dung 100,100".encode() + eol))
                # In any order, to a file and to standard output.
                lab("join", *reversed(names), "--csv", self.path(f"joined-{n}.csv"))
                self.assertEqual(self.read(self.path(f"joined-{n}.csv")), self.expected)
                self.assertEqual(lab("join", *names, "--csv", "-").stdout, self.expected)

    def test_the_same_sweep_typed_otherwise_is_the_same_sweep(self):
        # Seeds with leading zeros and tenths as .2 are the same values: the parts join.
        first = self.path("a.csv")
        lab("sweep", "--seeds", "03..9", "--frames", "250", "--hunger", ".2,0.70", "--dung",
            "100,100", "--shard", "1/2", "--csv", first)
        second = self.parts(2)[1]
        lab("join", first, second, "--csv", self.path("joined.csv"))
        self.assertEqual(self.read(self.path("joined.csv")), self.expected)

    def test_an_interrupted_part_resumes_and_then_joins(self):
        options = ["--seeds", "1..40", "--frames", "3000", "--flies", "499"]
        lab("sweep", *options, "--jobs", "4", "--csv", self.whole)
        expected = self.read(self.whole)
        first, second = self.path("p1.csv"), self.path("p2.csv")
        lab("sweep", *options, "--shard", "1/2", "--jobs", "4", "--csv", first)
        run = subprocess.Popen([LAB, "sweep", *options, "--shard", "2/2", "--jobs", "1",
                                "--csv", second], stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE, start_new_session=True)
        # Should the case fail, the sweep and its workers end with it.
        self.addCleanup(kill_group, run)
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            temporaries = [n for n in os.listdir(self.dir.name) if n.startswith("p2.csv.")]
            if temporaries and self.read(self.path(temporaries[0])).count(b"\n") >= 3:
                break
            time.sleep(0.01)
        run.send_signal(signal.SIGINT)
        _, err = run.communicate(timeout=30)
        self.assertEqual(run.returncode, 130, err)
        self.assertIn(b"of 20 runs", err)
        done = lab("join", first, second, "--csv", self.path("j.csv"), check=False)
        self.assertEqual(done.returncode, 2)
        self.assertIn(b"p2.csv is not a finished part", done.stderr)
        # --resume continues the part; on a finished part it changes nothing.
        for _ in range(2):
            lab("sweep", *options, "--shard", "2/2", "--resume", "--csv", second)
            lab("join", second, first, "--csv", self.path("j.csv"))
            self.assertEqual(self.read(self.path("j.csv")), expected)
        # A part resumed as another part, or as the whole sweep, is refused.
        for shard in [["--shard", "1/2"], ["--shard", "2/3"], []]:
            done = lab("sweep", *options, *shard, "--resume", "--csv", second, check=False)
            self.assertEqual(done.returncode, 2, shard)
            self.assertIn(b"is not the next run", done.stderr)

    def test_parts_that_are_not_one_whole_sweep_are_refused(self):
        a1, a2, a3 = self.parts(3)
        other = ["--seeds", "3..9", "--frames", "251", "--hunger", "0.2,0.7", "--dung",
                 "100,100"]
        b2 = self.parts(3, other, prefix="other")[1]
        c2 = self.parts(4, prefix="four")[1]
        data = self.read(a2)
        unfinished = self.path("unfinished.csv")
        with open(unfinished, "wb") as f:
            f.write(data[:data.rindex(b"# part")])
        half_line = self.path("half.csv")
        with open(half_line, "wb") as f:
            f.write(data[:-3])
        eol, other = self.eol, self.other_eol
        lines = data.split(eol)
        mixed = self.path("mixed.csv")
        with open(mixed, "wb") as f:
            f.write(eol.join(lines[:2]) + other + eol.join(lines[2:]))
        lf = self.path("lf.csv")  # the other line end throughout
        with open(lf, "wb") as f:
            f.write(other.join(lines))
        short = self.path("short.csv")
        with open(short, "wb") as f:
            f.write(eol.join(lines[:1] + lines[2:]))
        empty = self.path("empty.csv")
        open(empty, "wb").close()
        after = self.path("after.csv")
        with open(after, "wb") as f:
            f.write(data + lines[1] + eol)
        def name(line_end):
            return "CRLF" if line_end == b"\r\n" else "LF"
        cases = [
            ([a1, a3], "join: part 2/3 is missing"),
            ([a1, a2, a3, a2], f"join: {a2} is part 2/3, as is {a2}"),
            ([a1, b2, a3], f"join: {b2} is part 2/3 of another sweep than {a1}"),
            ([a1, c2, a3], f"join: {c2} is part 2/4 of another sweep than {a1}"),
            ([a1, unfinished, a3], f"join: {unfinished} is not a finished part of a sweep"),
            ([a1, half_line, a3], f"join: {half_line} is not a finished part of a sweep"),
            ([a1, mixed, a3], f"join: {mixed} mixes CRLF and LF line ends"),
            ([a1, lf, a3], f"join: {lf} has {name(other)} line ends and {a1} {name(eol)}"),
            ([a1, short, a3], f"join: {short} holds 4 rows, not the 5 runs of part 2/3"),
            ([a1, empty, a3], f"join: {empty} is not a part of a sweep"),
            ([a1, after, a3], f"join: {after} is not a finished part of a sweep"),
            ([self.whole], f"join: {self.whole} is not a finished part of a sweep"),
            ([a1, self.path("none.csv"), a3],
             f"join: cannot read {self.path('none.csv')}: No such file or directory"),
            ([a1, self.dir.name, a3], f"join: cannot read {self.dir.name}: Is a directory"),
        ]
        before = sorted(os.listdir(self.dir.name))
        for parts, message in cases:
            with self.subTest(message=message):
                done = lab("join", *parts, "--csv", self.path("joined.csv"), check=False)
                self.assertEqual(done.returncode, 2, done.stderr)
                err = done.stderr.decode().splitlines()
                self.assertEqual(len(err), 1, done.stderr)
                self.assertTrue(err[0].startswith("flyswarm-lab: " + message), err[0])
                self.assertEqual(sorted(os.listdir(self.dir.name)), before)
        # Parts with the other line end join with each other, to bytes with that line end.
        others = []
        for part in [a1, a2, a3]:
            others.append(part + ".other")
            with open(others[-1], "wb") as f:
                f.write(other.join(self.read(part).split(eol)))
        self.assertEqual(lab("join", *others, "--csv", "-").stdout,
                         other.join(self.expected.split(eol)))

    def test_rows_that_are_not_this_parts_rows_are_refused(self):
        # Rows that are well formed but not the runs this part of this sweep holds at their
        # place: each is refused with the part and the row named, status 2 and no file.
        a1, a2, a3 = self.parts(3)
        other = ["--seeds", "13..19", "--frames", "250", "--hunger", "0.2,0.7", "--dung",
                 "100,100"]
        o2 = self.parts(3, other, prefix="other")[1]
        eol = self.eol
        mine, theirs, third = (self.read(n).split(eol)[:-1] for n in (a2, o2, a3))
        def write(name, lines):
            with open(self.path(name), "wb") as f:
                f.write(b"".join(line + eol for line in lines))
            return self.path(name)
        # Another sweep's rows under this part's part line; part 3's rows under part 2's.
        lie = write("lie.csv", theirs[:-1] + mine[-1:])
        shifted = write("shifted.csv", mine[:1] + third[1:-1][:len(mine) - 2] + mine[-1:])
        garbage = write("garbage.csv", mine[:1] + [b"garbage,row"] * (len(mine) - 2) + mine[-1:])
        header = write("header.csv", [mine[0].replace(b"seed", b"seeds", 1)] + mine[1:])
        fields = mine[2].split(b",")
        kinds = write("kinds.csv", mine[:2] + [b",".join(fields[:-1] + [b"1.5"])] + mine[3:])
        # A made-up part line: no sweep's options, or options that do not make its runs.
        made_up = write("made_up.csv", mine[:-1] + [mine[-1].replace(b"--frames", b"--frame")])
        runs = write("runs.csv", mine[:-1] + [mine[-1].replace(b"of 14 runs", b"of 15 runs")])
        cases = [
            (lie, "lie.csv (part 2/3) row 1 is not the next run of this sweep: its seed is "
                  "'15', this sweep's is '5'"),
            (shifted, "shifted.csv (part 2/3) row 1 is not the next run of this sweep: its "
                      "seed is '7'"),
            (garbage, "garbage.csv (part 2/3) row 1 has 2 fields, not 16"),
            (header, "header.csv is not a part of a sweep: its first line is not the sweep's "
                     "header"),
            (kinds, "kinds.csv (part 2/3) row 2 is damaged: its final_mean_dung is '1.5'"),
            (made_up, "made_up.csv is part 2/3 of another sweep"),
            (runs, "runs.csv is part 2/3 of another sweep"),
        ]
        self.assertIn(b"of 14 runs", mine[-1])
        before = sorted(os.listdir(self.dir.name))
        for part, message in cases:
            with self.subTest(message=message):
                for out in [self.path("joined.csv"), "-"]:
                    done = lab("join", a1, part, a3, "--csv", out, check=False)
                    self.assertEqual(done.returncode, 2, done.stderr)
                    self.assertEqual(done.stdout, b"")
                    err = done.stderr.decode().splitlines()
                    self.assertEqual(len(err), 1, done.stderr)
                    self.assertIn(message, err[0])
                    self.assertEqual(sorted(os.listdir(self.dir.name)), before)
        # A part alone whose part line and rows are both made up, consistently.
        alone = write("alone.csv", mine[:-1] + [
            b"# part 1/1 of " + str(len(mine) - 2).encode() + b" runs: --seeds 1.." +
            str(len(mine) - 2).encode() + b" --frames 250"])
        done = lab("join", alone, "--csv", "-", check=False)
        self.assertEqual(done.returncode, 2, done.stderr)
        self.assertIn(b"alone.csv (part 1/1) row 1 is not the next run", done.stderr)

    def test_parts_are_read_as_streams(self):
        # A long part takes no more memory than a short one; an over-long line or a file that
        # never ends is refused with one line, not read whole.
        big = self.path("big.csv")
        lab("sweep", "--seeds", "1..200000", "--frames", "0", "--shard", "1/1", "--csv", big)
        small = self.path("small.csv")
        lab("sweep", "--seeds", "1..10", "--frames", "0", "--shard", "1/1", "--csv", small)
        # A sanitizer's quarantine would hold every freed line: none, for this measure.
        env = dict(os.environ, ASAN_OPTIONS=":".join(
            filter(None, [os.environ.get("ASAN_OPTIONS"), "quarantine_size_mb=0",
                          "thread_local_quarantine_size_kb=0"])))
        def peak(part):
            child = subprocess.Popen([LAB, "join", part, "--csv", os.devnull],
                                     stderr=subprocess.PIPE, start_new_session=True, env=env)
            try:
                _, status, usage = os.wait4(child.pid, 0)
            finally:
                if child.returncode is None and child.poll() is None:
                    os.killpg(child.pid, signal.SIGKILL)
                    child.wait()
            self.assertEqual(os.waitstatus_to_exitcode(status), 0, child.stderr.read())
            child.stderr.close()
            return usage.ru_maxrss * 1024
        size = os.path.getsize(big)
        self.assertGreater(size, 10_000_000)
        self.assertLess(peak(big) - peak(small), size / 2)
        # A sparse file of 3 GB of zero bytes: one line far too long, under a memory limit.
        zeros = self.path("zeros.csv")
        with open(zeros, "wb") as f:
            f.truncate(3 << 30)
        # Under a memory limit, unless the lab is a sanitizer's build (its shadow memory needs
        # more address space than any limit leaves).
        with open(LAB, "rb") as f:
            sanitized = b"libasan" in f.read()
        limit = "true" if sanitized else "ulimit -v 1000000"
        limited = ["sh", "-c", limit + ' && exec "$@"', "sh", LAB, "join"]
        for part, message in [(zeros, "zeros.csv is not a part of a sweep: its line 1 is "
                                      "longer than 1048576 bytes"),
                              ("/dev/zero", "/dev/zero is not a regular file")]:
            with self.subTest(part=part):
                done = subprocess.run([*limited, part, "--csv", self.path("z.csv")],
                                      capture_output=True, timeout=60)
                self.assertEqual(done.returncode, 2, done.stderr)
                self.assertEqual(len(done.stderr.splitlines()), 1, done.stderr)
                self.assertIn(message.encode(), done.stderr)
                self.assertFalse(os.path.exists(self.path("z.csv")))

    def test_a_part_resumes_from_any_earlier_state_to_the_bytes_of_an_uninterrupted_part(self):
        first = self.parts(2)[0]
        expected = self.read(first)
        eol = self.eol
        lines = expected.split(eol)
        target = self.path("resumed.csv")
        for name, earlier in [("an empty file", b""), ("a header alone", lines[0] + eol),
                              ("a header and one row", eol.join(lines[:2]) + eol),
                              ("a header and half a row", eol.join(lines[:2]) + eol + lines[2][:7]),
                              ("every row but no part line", eol.join(lines[:-2]) + eol),
                              ("a finished part", expected)]:
            with self.subTest(earlier=name):
                with open(target, "wb") as f:
                    f.write(earlier)
                lab("sweep", *SWEEP, "--shard", "1/2", "--resume", "--csv", target)
                self.assertEqual(self.read(target), expected)
                self.assertEqual(sorted(n for n in os.listdir(self.dir.name)
                                        if n.startswith("resumed")), ["resumed.csv"])

    def test_the_part_line_of_a_shard_holds_every_value_of_every_list(self):
        options = ["--seeds", "2..3", "--frames", "20", "--flies", "10,20,30", "--hunger",
                   "0.1,.5", "--fear", "0.9,0.3", "--start", "5,6", "--start", "7,8", "--dung",
                   "100,100", "--dung", "200,50", "--eater", "9,9", "--eater", "10,11"]
        names = self.parts(2, options, prefix="lists")
        want = (b"# part 2/2 of 192 runs: --seeds 2..3 --frames 20 --hunger 0.1,0.5 --fear "
                b"0.9,0.3 --flies 10,20,30 --start 5,6 --start 7,8 --dung 100,100 --dung 200,50 "
                b"--eater 9,9 --eater 10,11" + self.eol)
        self.assertTrue(self.read(names[1]).endswith(self.eol + want), self.read(names[1])[-300:])
        # The part line is the sweep: the parts join to the whole sweep of these options.
        whole = lab("sweep", *options, "--csv", "-").stdout
        self.assertEqual(lab("join", *names, "--csv", "-").stdout, whole)

    def test_bad_shards_get_one_line_and_status_2(self):
        for shard in ["0/3", "4/3", "3", "1/0", "/3", "1/", "a/b", "1/1000001", "-1/3", "1/3/4",
                      " 1/3"]:
            with self.subTest(shard=shard):
                done = lab("sweep", "--seeds", "1..2", "--frames", "1", "--shard", shard,
                           "--csv", self.path("bad.csv"), check=False)
                self.assertEqual(done.returncode, 2)
                self.assertEqual(len(done.stderr.splitlines()), 1, done.stderr)
                self.assertFalse(os.path.exists(self.path("bad.csv")))
        done = lab("join", "--csv", "-", check=False)
        self.assertEqual((done.returncode, len(done.stderr.splitlines())), (2, 1))


if __name__ == "__main__":
    # Whatever ends this test, a failed case or a timeout, nothing it started outlives it.
    keeper.guard()
    LAB = sys.argv.pop(1)
    unittest.main(verbosity=2)
