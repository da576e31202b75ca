#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The real flyswarm-lab sweep: the same file whatever the number of workers, chosen values
that change the runs but not their draws, an interrupted sweep and --resume, and bad input.
Usage: lab_sweep_test.py PATH/TO/flyswarm-lab"""
import csv
import io
import os
import signal
import subprocess
import sys
import tempfile
import time
import unittest

from harness import keeper  # noqa: E402
from harness.children import Started, run

LAB = None
SCENARIO = ["start_x", "start_y", "dung_x", "dung_y", "eater_x", "eater_y", "flies", "smell",
            "hunger", "fear"]


def sweep(*args, check=True):
    done = run([LAB, "sweep", *args], timeout=120)
    if check and done.returncode != 0:
        raise AssertionError(f"sweep {args}: status {done.returncode}: {done.stderr!r}")
    return done


def rows(data):
    return list(csv.DictReader(io.StringIO(data.decode(), newline="")))


class Sweep(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)

    def path(self, name):
        return os.path.join(self.dir.name, name)

    def test_the_file_is_the_same_whatever_the_number_of_workers(self):
        args = ["--seeds", "1..7", "--frames", "300", "--hunger", "0.2,0.9", "--fear", "0.5"]
        files = []
        for jobs in ["1", "4", "20"]:
            sweep(*args, "--jobs", jobs, "--csv", self.path(jobs))
            with open(self.path(jobs), "rb") as f:
                files.append(f.read())
        self.assertEqual(files[0], files[1])
        self.assertEqual(files[0], files[2])
        table = rows(files[0])
        self.assertEqual(len(table), 14)
        self.assertEqual([r["seed"] for r in table], [str(s) for s in range(1, 8) for _ in "ab"])
        self.assertEqual([r["hunger"] for r in table], ["0.2", "0.9"] * 7)
        self.assertTrue(all(r["overridden"] == "hunger fear" for r in table))
        # LF line ends, as the tools of Unix read them; --crlf gives RFC 4180's.
        self.assertTrue(files[0].endswith(b"\n") and b"\r" not in files[0])
        self.assertEqual(sweep(*args, "--crlf", "--csv", "-").stdout,
                         files[0].replace(b"\n", b"\r\n"))
        # Standard output gets the same bytes.
        self.assertEqual(sweep(*args, "--jobs", "3", "--csv", "-").stdout, files[0])

    def test_one_seed_is_a_range_of_one(self):
        args = ["--frames", "40", "--flies", "20", "--csv", "-"]
        self.assertEqual(sweep("--seeds", "3", *args).stdout,
                         sweep("--seeds", "3..3", *args).stdout)
        self.assertEqual([r["seed"] for r in rows(sweep("--seeds", "3", *args).stdout)], ["3"])

    def test_a_chosen_hunger_changes_the_runs_and_not_their_draws(self):
        base = ["--seeds", "10..17", "--frames", "1500", "--jobs", "4"]
        drawn = rows(sweep(*base, "--csv", "-").stdout)
        hungry = rows(sweep(*base, "--hunger", "0.9", "--csv", "-").stdout)
        self.assertEqual(len(drawn), len(hungry))
        changed = 0
        for d, h in zip(drawn, hungry):
            self.assertEqual(d["overridden"], "")
            self.assertEqual(h["overridden"], "hunger")
            self.assertEqual(h["hunger"], "0.9")
            for name in SCENARIO:
                if name != "hunger":
                    self.assertEqual(d[name], h[name], f"seed {d['seed']}: {name}")
            results = ["half_reached", "most_reached", "final_mean_dung"]
            if d["hunger"] != "0.9":
                changed += [d[k] for k in results] != [h[k] for k in results]
                # Hungrier flies end nearer the dung.
                self.assertLess(float(h["final_mean_dung"]), float(d["final_mean_dung"]))
            else:
                self.assertEqual([d[k] for k in results], [h[k] for k in results])
        self.assertGreater(changed, 0)

    def test_points_and_flies_are_put_in_place_in_every_combination(self):
        table = rows(sweep("--seeds", "3..3", "--frames", "50", "--flies", "1,499",
                           "--dung", "1,1", "--dung", "498,463", "--eater", "250,200",
                           "--csv", "-").stdout)
        self.assertEqual([(r["flies"], r["dung_x"], r["dung_y"]) for r in table],
                         [("1", "1", "1"), ("1", "498", "463"), ("499", "1", "1"),
                          ("499", "498", "463")])
        self.assertTrue(all(r["eater_x"] == "250" and r["eater_y"] == "200" for r in table))
        self.assertTrue(all(r["overridden"] == "dung eater flies" for r in table))

    def test_the_results_are_those_of_stats_for_the_same_run(self):
        # Half and nine tenths of the flies reach the dung at the frames where stats' reached
        # first gets there (for seed 12, half at frame 2767); the mean distance is stats' last.
        table = rows(sweep("--seeds", "12..12", "--frames", "3000", "--csv", "-").stdout)
        done = run([LAB, "stats", "--seed", "12", "--frames", "3000", "--csv", "-"], timeout=120)
        self.assertEqual(done.returncode, 0, done.stderr)
        frames = rows(done.stdout)
        flies = int(table[0]["flies"])

        def first(share):
            return next((r["frame"] for r in frames if int(r["reached"]) * share[1] >=
                         flies * share[0]), "")
        self.assertEqual(table[0]["half_reached"], "2767")
        self.assertEqual(table[0]["half_reached"], first((1, 2)))
        self.assertEqual(table[0]["most_reached"], first((9, 10)))
        self.assertEqual(table[0]["final_mean_dung"], frames[-1]["mean_dung"])
        self.assertEqual(rows(sweep("--seeds", "12..12", "--frames", "1", "--start", "100,100",
                                    "--hunger", "0.5", "--csv", "-").stdout)[0]["overridden"],
                         "start hunger")

    def test_the_dung_on_the_start_point_is_reached_at_frame_0(self):
        table = rows(sweep("--seeds", "5..5", "--frames", "0", "--start", "40,40", "--dung",
                           "40,40", "--csv", "-").stdout)
        self.assertEqual((table[0]["half_reached"], table[0]["most_reached"]), ("0", "0"))
        self.assertEqual(table[0]["final_mean_dung"], "0.000")

    def test_an_interrupted_sweep_keeps_whole_rows_and_resume_finishes_it(self):
        args = ["--seeds", "1..60", "--frames", "3000", "--flies", "499"]
        whole = self.path("whole.csv")
        sweep(*args, "--jobs", "6", "--csv", whole)
        with open(whole, "rb") as f:
            expected = f.read()

        target = self.path("part.csv")
        with Started([LAB, "sweep", *args, "--jobs", "2", "--csv", target],
                     stdout=subprocess.DEVNULL) as interrupted:
            # Wait for a few rows in the temporary file, then interrupt the parent alone: it
            # must stop its workers itself.
            deadline = time.monotonic() + 60
            while time.monotonic() < deadline:
                temporaries = [n for n in os.listdir(self.dir.name) if n.startswith("part.csv.")]
                if temporaries:
                    with open(self.path(temporaries[0]), "rb") as f:
                        if f.read().count(b"\n") >= 4:
                            break
                time.sleep(0.01)
            interrupted.send_signal(signal.SIGINT)
            _, err = interrupted.communicate(timeout=60)
        self.assertEqual(interrupted.returncode, 130, err)
        self.assertEqual(len(err.decode().splitlines()), 1, err)
        self.assertEqual(os.listdir(self.dir.name).count("part.csv"), 1)
        self.assertEqual(sorted(os.listdir(self.dir.name)), ["part.csv", "whole.csv"])
        with open(target, "rb") as f:
            part = f.read()
        self.assertTrue(expected.startswith(part) and part.endswith(b"\n"))
        self.assertGreaterEqual(part.count(b"\n"), 4)
        self.assertLess(part.count(b"\n"), expected.count(b"\n"))

        sweep(*args, "--jobs", "5", "--resume", "--csv", target)
        with open(target, "rb") as f:
            self.assertEqual(f.read(), expected)
        # Resuming a finished sweep changes nothing; a half line at the end is run again.
        with open(target, "wb") as f:
            f.write(expected[:-20])
        sweep(*args, "--resume", "--csv", target)
        with open(target, "rb") as f:
            self.assertEqual(f.read(), expected)

    def test_a_worker_that_dies_fails_the_sweep_with_status_3_and_keeps_the_rows(self):
        target = self.path("failed.csv")
        with Started([LAB, "sweep", "--seeds", "1..200", "--frames", "5000", "--flies", "499",
                      "--jobs", "2", "--csv", target], stdout=subprocess.DEVNULL) as failing:
            children = f"/proc/{failing.pid}/task/{failing.pid}/children"
            deadline = time.monotonic() + 60
            workers = []
            while not workers and time.monotonic() < deadline:
                with open(children) as f:
                    workers = f.read().split()
                time.sleep(0.01)
            self.assertTrue(workers, "no worker processes seen")
            os.kill(int(workers[0]), signal.SIGKILL)
            _, err = failing.communicate(timeout=60)
        self.assertEqual(failing.returncode, 3, err)
        lines = err.decode().splitlines()
        self.assertEqual(len(lines), 1, lines)
        self.assertTrue(lines[0].startswith("flyswarm-lab: a worker process was killed by "
                                            "signal 9; "), lines[0])
        self.assertTrue(lines[0].endswith(f" of 200 runs are in {target}; --resume continues it"),
                        lines[0])
        self.assertEqual(os.listdir(self.dir.name), ["failed.csv"])

    def test_resume_refuses_a_file_of_another_sweep(self):
        target = self.path("other.csv")
        sweep("--seeds", "1..3", "--frames", "100", "--csv", target)
        with open(target, "rb") as f:
            before = f.read()
        for other, field in [(["--seeds", "1..3", "--frames", "101"], b"its frames is '100'"),
                             (["--seeds", "2..4", "--frames", "100"], b"its seed is '1'"),
                             (["--seeds", "1..3", "--frames", "100", "--hunger", "0.5"],
                              b"its hunger is"),
                             (["--seeds", "1..2", "--frames", "100"], b"row 3 is beyond")]:
            done = sweep(*other, "--resume", "--csv", target, check=False)
            self.assertEqual(done.returncode, 2, other)
            self.assertEqual(len(done.stderr.splitlines()), 1, done.stderr)
            self.assertIn(field, done.stderr)
            with open(target, "rb") as f:
                self.assertEqual(f.read(), before)
        self.assertEqual(os.listdir(self.dir.name), ["other.csv"])

    def test_resume_checks_whole_rows_in_the_files_own_line_ends(self):
        args = ["--seeds", "1..8", "--frames", "400", "--jobs", "3"]
        crlf = sweep(*args, "--crlf", "--csv", "-").stdout
        lf = crlf.replace(b"\r\n", b"\n")
        self.assertEqual(sweep(*args, "--csv", "-").stdout, lf)
        target = self.path("resumed.csv")
        # An interrupted file of either kind, five whole rows and half a sixth, is finished in
        # its own line ends.
        for whole, end in [(crlf, b"\r\n"), (lf, b"\n")]:
            lines = whole.split(end)
            with open(target, "wb") as f:
                f.write(end.join(lines[:6]) + end + lines[6][:9])
            sweep(*args, "--resume", "--csv", target)
            with open(target, "rb") as f:
                self.assertEqual(f.read(), whole)
        lines = crlf.split(b"\r\n")
        damaged = [(3, lambda row: row.rsplit(b",", 1)[0] + b",12.5", b"final_mean_dung"),
                   (2, lambda row: row + b"\n", b"row 2 does not end in CRLF"),
                   (4, lambda row: row.replace(b",0.", b",0x", 1), b"row 4 is not the next run"),
                   (1, lambda row: row + b",", b"row 1 has 17 fields")]
        for row, change, says in damaged:
            with self.subTest(says=says):
                changed = lines[:]
                changed[row] = change(changed[row])
                with open(target, "wb") as f:
                    f.write(b"\r\n".join(changed))
                with open(target, "rb") as f:
                    before = f.read()
                done = sweep(*args, "--resume", "--csv", target, check=False)
                self.assertEqual(done.returncode, 2)
                self.assertEqual(len(done.stderr.splitlines()), 1, done.stderr)
                self.assertIn(says, done.stderr)
                with open(target, "rb") as f:
                    self.assertEqual(f.read(), before)
                self.assertEqual(os.listdir(self.dir.name), ["resumed.csv"])

    def test_resume_runs_kept_rows_again_and_refuses_edited_values(self):
        # Rows whose values were edited but stay well formed: the last kept row is always run
        # again, and two others chosen from the file's content; an edit of every row is found
        # whichever they are.
        args = ["--seeds", "1..12", "--frames", "2000"]
        whole = sweep(*args, "--csv", "-").stdout
        lines = whole.split(b"\n")
        target = self.path("edited.csv")
        def edited(row, change):
            changed = lines[:9]
            changed[row] = change(changed[row])
            return b"\n".join(changed) + b"\n"
        def distance(row):
            head, last = row.rsplit(b",", 1)
            return head + b",9" + last
        def emptied_half(row):  # and the most_reached after it, so the row stays well formed
            fields = row.split(b",")
            self.assertNotEqual(fields[-3], b"")
            fields[-3] = fields[-2] = b""
            return b",".join(fields)
        for rows, change, says in [
                ([8], distance, b"row 8 is not what its run gives: its final_mean_dung is '9"),
                ([8], emptied_half, b"row 8 is not what its run gives: its half_reached is ''"),
                (range(1, 9), distance, b"is not what its run gives: its final_mean_dung")]:
            with self.subTest(says=says):
                text = lines[:9]
                for row in rows:
                    text[row] = change(text[row])
                before = b"\n".join(text) + b"\n"
                with open(target, "wb") as f:
                    f.write(before)
                done = sweep(*args, "--resume", "--csv", target, check=False)
                self.assertEqual(done.returncode, 2, done.stderr)
                self.assertEqual(len(done.stderr.splitlines()), 1, done.stderr)
                self.assertIn(b"--resume: " + target.encode() + b": ", done.stderr)
                self.assertIn(says, done.stderr)
                with open(target, "rb") as f:
                    self.assertEqual(f.read(), before)
                self.assertEqual(os.listdir(self.dir.name), ["edited.csv"])
        # Unedited, the same rows resume to the whole sweep.
        with open(target, "wb") as f:
            f.write(b"\n".join(lines[:9]) + b"\n")
        sweep(*args, "--resume", "--csv", target)
        with open(target, "rb") as f:
            self.assertEqual(f.read(), whole)

    def test_bad_arguments_get_one_line_status_2_and_no_file(self):
        good = {"--seeds": "1..2", "--frames": "10"}
        cases = [("--seeds", "5..4"), ("--seeds", "5."), ("--seeds", "..4"), ("--seeds", "a..b"),
                 ("--seeds", "1..18446744073709551616"),
                 ("--hunger", "0"), ("--hunger", "1.0"), ("--hunger", "0.05"),
                 ("--hunger", "0.25"), ("--hunger", "0.1,"), ("--fear", "0.95"),
                 ("--flies", "0"), ("--flies", "500"), ("--flies", "1,-1"),
                 ("--start", "0,5"), ("--dung", "499,5"), ("--eater", "5,464"),
                 ("--dung", "5"), ("--jobs", "0"), ("--jobs", "-3"), ("--frames", "-1"),
                 ("--hunger", "0.5,0.5"), ("--fear", "0.1,0.3,.1"), ("--flies", "7,7"),
                 ("--frames", "0x10"), ("--jobs", "+2"), ("--seeds", "010..0x10")]
        for option, value in cases:
            with self.subTest(option=option, value=value):
                target = self.path("bad.csv")
                args = {**good, option: value}
                flat = [x for kv in args.items() for x in kv]
                done = sweep(*flat, "--csv", target, check=False)
                self.assertEqual(done.returncode, 2)
                self.assertEqual(len(done.stderr.decode().splitlines()), 1, done.stderr)
                self.assertEqual(done.stdout, b"")
                self.assertEqual(os.listdir(self.dir.name), [])
        for output in ["-", "/dev/stdin", "/dev/null"]:
            done = sweep("--seeds", "1..2", "--frames", "1", "--resume", "--csv", output,
                         check=False)
            self.assertEqual(done.returncode, 2, output)
            self.assertEqual(len(done.stderr.splitlines()), 1, done.stderr)
        tenths = ",".join(f"0.{k}" for k in range(1, 10))
        for huge in [["--seeds", "0..18446744073709551615"],
                     ["--seeds", "1..1000000000001"],
                     ["--seeds", "1..20000000000", "--hunger", tenths, "--fear", tenths],
                     # One seed, more than 10^12 combinations of the lists alone.
                     ["--seeds", "1", "--hunger", tenths, "--fear", tenths, "--flies",
                      ",".join(str(n) for n in range(1, 500)),
                      *[a for x in range(1, 301) for a in ("--start", f"{x},1")],
                      *[a for x in range(1, 301) for a in ("--dung", f"{x},2")],
                      *[a for x in range(1, 301) for a in ("--eater", f"{x},3")]]]:
            done = sweep(*huge, "--frames", "1", "--csv", self.path("huge.csv"), check=False)
            self.assertEqual((done.returncode, os.listdir(self.dir.name)), (2, []), huge)
            self.assertEqual(done.stderr.decode().splitlines(),
                             ["flyswarm-lab: sweep: more than 1000000000000 runs; "
                              "see: flyswarm-lab sweep --help"])

    def test_the_documented_bounds_are_accepted(self):
        # 10^12 runs and 10^12 frames are within the bounds: checked and accepted.
        done = sweep("--seeds", "1..500000000000", "--hunger", "0.1,0.2", "--frames",
                     "1000000000000", "--csv", self.path("a.csv"), "--check")
        self.assertEqual(done.stdout, b"1000000000000 runs\n")
        done = sweep("--seeds", "1..9", "--frames", "5", "--hunger", "0.1,0.2", "--shard", "2/4",
                     "--csv", self.path("a.csv"), "--check")
        self.assertEqual(done.stdout, b"5 of 18 runs (part 2/4)\n")
        self.assertEqual(os.listdir(self.dir.name), [])
        # trace of 10^12 frames starts (its output is opened), and ends on SIGINT.
        target = self.path("trace.csv")
        with Started([LAB, "trace", "--seed", "1", "--frames", "1000000000000", "--every",
                      "1000000000000", "--csv", target], stdout=subprocess.DEVNULL) as trace:
            deadline = time.monotonic() + 60
            while not os.listdir(self.dir.name) and time.monotonic() < deadline:
                self.assertIsNone(trace.process.poll(), trace.process.returncode)
                time.sleep(0.01)
            self.assertTrue(os.listdir(self.dir.name))
            trace.send_signal(signal.SIGINT)
            _, err = trace.communicate(timeout=60)
        self.assertEqual(trace.returncode, 130, err)
        self.assertEqual(os.listdir(self.dir.name), [])


if __name__ == "__main__":
    # Whatever ends this test, a failed case or a timeout, nothing it started outlives it.
    keeper.guard()
    LAB = sys.argv.pop(1)
    unittest.main(verbosity=2)
