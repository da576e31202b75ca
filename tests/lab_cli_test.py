#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""flyswarm-lab's command line: every bad command gets one line on standard error and status 2,
ending with the help to read, and leaves no file behind; good commands read numbers, seeds and
titles one way and write where they are told; an interrupted record leaves neither its output
nor a temporary file, and an older file of the same name stays as it was.

    lab_cli_test.py --lab build/flyswarm-lab --version 0.2.0

The last line printed is "N passed, M failed"; the status is 1 when anything failed.
"""

import argparse
import csv
import os
import signal
import subprocess
import sys
import tempfile
import time

from harness import keeper  # noqa: E402
from harness import children as capped_run

COMMANDS = ("watch", "record", "stats", "sweep", "trace")
REC = ["record", "--seed", "1", "--frames", "2"]
STATS = ["stats", "--seed", "1", "--frames", "2"]
SWEEP = ["sweep", "--seeds", "1..2", "--frames", "2"]
TRACE = ["trace", "--seed", "1", "--frames", "2"]

CANNOT = "cannot write "

# Each bad command line, run in an empty folder: {dir} is that folder. A third item is a text
# the error line must hold.
BAD = [
    ("no subcommand", []),
    ("unknown subcommand", ["paint"]),
    ("unknown option", ["record", "--seed", "1", "--frames", "2", "--png", "{dir}/a.png",
                        "--colour"]),
    ("missing value", ["record", "--seed", "1", "--frames", "--png", "{dir}/a.png"]),
    ("missing seed", ["record", "--frames", "2", "--png", "{dir}/a.png"]),
    ("missing frames", ["record", "--seed", "1", "--png", "{dir}/a.png"]),
    ("no output", ["record", "--seed", "1", "--frames", "2"]),
    ("negative frames", ["record", "--seed", "1", "--frames", "-1", "--png", "{dir}/a.png"]),
    ("frames not a number", ["record", "--seed", "1", "--frames", "ten", "--png",
                             "{dir}/a.png"]),
    ("every below 1", ["record", "--seed", "1", "--frames", "9", "--every", "0", "--gif",
                       "{dir}/a.gif"]),
    ("every without a gif", ["record", "--seed", "1", "--frames", "9", "--every", "3",
                             "--png", "{dir}/a.png"]),
    ("negative seed", ["record", "--seed", "-1", "--frames", "2", "--png", "{dir}/a.png"]),
    ("seed past 64 bits", ["record", "--seed", "18446744073709551616", "--frames", "2",
                           "--png", "{dir}/a.png"]),
    ("hexadecimal seed", ["record", "--seed", "0x10", "--frames", "2", "--png", "{dir}/a.png"]),
    ("seed with a sign", ["record", "--seed", "+5", "--frames", "2", "--png", "{dir}/a.png"]),
    ("seed with a blank", ["record", "--seed", " 5", "--frames", "2", "--png", "{dir}/a.png"]),
    ("empty seed", ["record", "--seed", "", "--frames", "2", "--png", "{dir}/a.png"]),
    ("scale 0", ["record", "--seed", "1", "--frames", "2", "--scale", "0", "--png",
                 "{dir}/a.png"]),
    ("delay below 20 ms", ["record", "--seed", "1", "--frames", "2", "--delay", "10", "--gif",
                           "{dir}/a.gif"]),
    # An output that cannot be written is no fault of the command line: no help to read.
    ("output in a missing folder", ["record", "--seed", "1", "--frames", "2", "--png",
                                    "{dir}/missing/a.png"], CANNOT),
    ("output under a file", ["record", "--seed", "1", "--frames", "2", "--png",
                             "{dir}/plain/a.png"], CANNOT),
    ("output is a folder", ["record", "--seed", "1", "--frames", "2", "--png", "{dir}/folder"],
     CANNOT),
    ("second output cannot be written", ["record", "--seed", "1", "--frames", "2", "--png",
                                         "{dir}/a.png", "--gif", "{dir}/missing/a.gif"], CANNOT),
    ("pace 0", ["watch", "--seed", "1", "--fps", "0"]),
    ("pace too high", ["watch", "--seed", "1", "--fps", "61441"]),
    ("pace not a number", ["watch", "--seed", "1", "--fps", "fast"]),
    ("watch with a bad seed", ["watch", "--seed", "one"]),
    ("pace with a sign", ["watch", "--seed", "1", "--fps", "+60"]),
    ("start frame negative", ["watch", "--seed", "1", "--from", "-1"]),
    ("start frame with an exponent", ["watch", "--seed", "1", "--from", "1e3"]),
    ("start frame past the limit", ["watch", "--seed", "1", "--from", "1000000000001"]),
    ("start frame missing", ["watch", "--seed", "1", "--from"]),
    # A slip of the keys is named, with the nearest command or option.
    ("unknown subcommand, one slip", ["recrod", "--seed", "1"], "did you mean 'record'?"),
    ("unknown subcommand, two slips", ["wacth"], "did you mean 'watch'?"),
    ("unknown option, one slip", REC + ["--evry", "3", "--gif", "{dir}/a.gif"],
     "did you mean --every?"),
    # Two options within two slips: the nearer one is named (--flies is two slips away).
    ("unknown option, two candidates", SWEEP + ["--frimes", "3", "--csv", "{dir}/a.csv"],
     "did you mean --frames?"),
    ("unknown option, two candidates, the other", SWEEP + ["--fliez", "3", "--csv",
                                                           "{dir}/a.csv"],
     "did you mean --flies?"),
    ("trace past the frame limit", TRACE[:4] + ["1000000000001", "--csv", "{dir}/a.csv"]),
    ("option of record given to stats", STATS + ["--png", "{dir}/a.png", "--csv", "-"],
     "belongs to record"),
    ("option of sweep given to record", REC + ["--seeds", "1..3", "--png", "{dir}/a.png"],
     "belongs to sweep"),
    ("option of stats and sweep given to record", REC + ["--csv", "{dir}/a.csv"],
     "belongs to stats and sweep and trace and join"),
    ("stray argument", REC + ["extra", "--png", "{dir}/a.png"], "'extra'"),
    # One reading of every number: plain decimal.
    ("octal-looking frames are decimal, hexadecimal refused", REC + ["--frames", "0x10", "--png",
                                                                     "{dir}/a.png"], "'0x10'"),
    ("frames with a sign", REC + ["--frames", "+5", "--png", "{dir}/a.png"]),
    ("frames with a blank", REC + ["--frames", " 5", "--png", "{dir}/a.png"]),
    ("frames in exponent form", REC + ["--frames", "1e3", "--png", "{dir}/a.png"]),
    ("scale in hexadecimal", REC + ["--scale", "0x2", "--png", "{dir}/a.png"]),
    ("every with a sign", REC + ["--every", "+2", "--gif", "{dir}/a.gif"]),
    ("delay not a multiple of 10", REC + ["--delay", "45", "--gif", "{dir}/a.gif"],
     "multiple of 10"),
    ("delay past the most a GIF holds", REC + ["--delay", "655360", "--gif", "{dir}/a.gif"]),
    ("pasted title with no seed", REC + ["--seed", "flyswarm \u2014 frame 12", "--png",
                                         "{dir}/a.png"]),
    ("pasted title with a bad seed", REC + ["--seed", "flyswarm \u2014 seed 12x", "--png",
                                            "{dir}/a.png"]),
    # Two outputs in one place would lose one of them.
    ("the same path for both outputs", REC + ["--png", "{dir}/same", "--gif", "{dir}/same"],
     "same output"),
    ("the same file spelt two ways", REC + ["--png", "{dir}/same", "--gif", "{dir}/./same"],
     "same output"),
    ("standard output for both", REC + ["--png", "-", "--gif", "-"], "same output"),
    ("no output at all", REC, "--png"),
    # The scenario: one value each outside sweep, each in its range.
    ("a list of hungers to record", REC + ["--hunger", "0.5,0.9", "--png", "{dir}/a.png"],
     "one value"),
    ("two start points to record", REC + ["--start", "1,1", "--start", "2,2", "--png",
                                          "{dir}/a.png"], "one value"),
    ("flies past 32 bits", STATS + ["--flies", "4294967297", "--csv", "{dir}/a.csv"]),
    ("a hunger that is no tenth", STATS + ["--hunger", "0.:", "--csv", "{dir}/a.csv"]),
    ("a fear of 1", TRACE + ["--fear", "1.0", "--csv", "{dir}/a.csv"]),
    ("a dung outside the arena", TRACE + ["--dung", "499,5", "--csv", "{dir}/a.csv"]),
    ("watch with a bad scenario", ["watch", "--seed", "1", "--hunger", "0.95"]),
    ("sweep lists a hunger twice", SWEEP + ["--hunger", "0.5,0.5", "--csv", "{dir}/a.csv"],
     "twice"),
    ("sweep repeats a dung", SWEEP + ["--dung", "5,5", "--dung", "6,6", "--dung", "5,5",
                                      "--csv", "{dir}/a.csv"], "twice"),
    ("trace without a file", TRACE),
    ("trace every 0", TRACE + ["--every", "0", "--csv", "{dir}/a.csv"]),
    # What was typed is shown on one line, escaped and cut short.
    ("a line break in a value", REC + ["--scale", "2\n3", "--png", "{dir}/a.png"], "\\x0a"),
    ("an escape sequence in a value", ["record", "--seed", "\x1b[2J\x1b]0;owned\x07",
                                       "--frames", "1", "--png", "{dir}/a.png"], "\\x1b[2J"),
    ("a line break in an output's path", REC + ["--png", "{dir}/missing\n/a.png"], CANNOT),
    ("an output's path of 100 KiB", REC + ["--png", "{dir}/" + "d" * 100000], CANNOT),
    ("a value of 128 KiB", REC + ["--scale", "9" * 131000, "--png", "{dir}/a.png"]),
    ("an unknown command of 128 KiB", ["x" * 131000]),
]

# Error lines stay this short whatever was typed.
LONGEST_ERROR = 500

# What the folder holds before each bad command: a file and a folder that outputs may hit.
FIXTURE = {"plain": b"not a folder"}


def run(lab, argv, timeout=60, cwd=None):
    return capped_run.run([lab] + argv, timeout=timeout, cwd=cwd,
                          env={k: v for k, v in os.environ.items()
                               if k not in ("DISPLAY", "WAYLAND_DISPLAY")})


def listing(folder):
    return sorted(os.listdir(folder))


def bad_commands(lab, _version):
    problems = []
    for name, argv, *says in BAD:
        command = argv[0] if argv and argv[0] in COMMANDS else ""
        see = f"see: flyswarm-lab {command} --help" if command else "see: flyswarm-lab --help"
        with tempfile.TemporaryDirectory() as folder:
            for file, data in FIXTURE.items():
                with open(os.path.join(folder, file), "wb") as out:
                    out.write(data)
            os.mkdir(os.path.join(folder, "folder"))
            before = listing(folder)
            done = run(lab, [a.replace("{dir}", folder) for a in argv])
            lines = done.stderr.decode(errors="replace").splitlines()
            if done.returncode != 2:
                problems.append(f"{name}: status {done.returncode}, expected 2")
            if len(lines) != 1 or not lines[0].startswith("flyswarm-lab: "):
                problems.append(f"{name}: standard error is {lines[:3]!r:.300}, expected one line")
            elif says != [CANNOT] and not lines[0].endswith(see):
                problems.append(f"{name}: {lines[0]!r:.300} does not end with {see!r}")
            elif says and says[0] not in lines[0]:
                problems.append(f"{name}: {lines[0]!r} does not say {says[0]!r}")
            if len(done.stderr) > LONGEST_ERROR or any(
                    b < 0x20 and b != 0x0a or b == 0x7f for b in done.stderr):
                problems.append(f"{name}: {len(done.stderr)} bytes of error, control "
                                f"characters kept: {done.stderr[:120]!r}")
            if done.stdout:
                problems.append(f"{name}: wrote {done.stdout[:80]!r} on standard output")
            if listing(folder) != before:
                problems.append(f"{name}: left {sorted(set(listing(folder)) - set(before))}")
    return problems


# Pairs of good commands that must write the same bytes. "{out}" is a file in an empty folder;
# a command without it writes to standard output. Each must leave nothing else behind.
SAME = [
    ("frames 010 are ten frames", REC[:4] + ["010", "--png", "{out}"],
     REC[:4] + ["10", "--png", "{out}"]),
    ("a pasted window title gives its seed",
     ["record", "--seed", "flyswarm \u2014 seed 12 \u00b7 frame 3000\n", "--frames", "30",
      "--png", "{out}"], ["record", "--seed", "12", "--frames", "30", "--png", "{out}"]),
    ("the viewer's title gives its seed",
     ["stats", "--seed", "flyswarm-lab \u2014 seed 9 \u2014 frame 4 \u2014 60 frames/s",
      "--frames", "5", "--csv", "{out}"], ["stats", "--seed", "9", "--frames", "5", "--csv", "-"]),
    ("--png - writes the picture on standard output", REC + ["--png", "-"],
     REC + ["--png", "{out}"]),
    ("--gif - writes the movie on standard output", REC + ["--gif", "-", "--delay", "655350"],
     REC + ["--gif", "{out}", "--delay", "655350"]),
    ("--png - beside a GIF file", REC + ["--png", "-", "--gif", "{out}.gif"],
     REC + ["--png", "{out}"]),
    ("a chosen value that equals the drawn one changes only the overridden column",
     ["trace", "--seed", "21", "--frames", "3", "--flies", "472", "--csv", "-"],
     ["trace", "--seed", "21", "--frames", "3", "--csv", "-"]),
]


def with_overridden_emptied(data):
    """The rows with the overridden column (the 13th) blank, to compare two traces."""
    lines = data.split(b"\n")
    return b"\n".join(b",".join(f[:12] + [b""] + f[13:]) if len(f) > 13 else b",".join(f)
                      for f in (line.split(b",") for line in lines))


def same_bytes_two_ways(lab, _version):
    problems = []
    for name, *commands in SAME:
        outputs = []
        for argv in commands:
            with tempfile.TemporaryDirectory() as folder:
                out = os.path.join(folder, "out")
                done = run(lab, [a.replace("{out}", out) for a in argv], cwd=folder)
                if done.returncode != 0 or done.stderr:
                    problems.append(f"{name}: {argv[:6]}: status {done.returncode}, "
                                    f"{done.stderr[:200]!r}")
                written = "{out}" in argv
                extra = [f for f in listing(folder) if f not in ("out", "out.gif")]
                if extra or (written and "out" not in listing(folder)):
                    problems.append(f"{name}: the folder holds {listing(folder)}")
                if written and done.stdout:
                    problems.append(f"{name}: wrote {done.stdout[:40]!r} on standard output")
                if written and os.path.exists(out):
                    with open(out, "rb") as f:
                        outputs.append(f.read())
                else:
                    outputs.append(done.stdout)
        if "overridden" in name:
            told = [o.split(b"\n")[1].split(b",")[12] if o.count(b"\n") > 1 else b""
                    for o in outputs]
            if told != [b"flies", b""]:
                problems.append(f"{name}: the overridden column does not tell the choice")
            outputs = [with_overridden_emptied(o) for o in outputs]
        if not outputs[0] or outputs[0] != outputs[1]:
            problems.append(f"{name}: {len(outputs[0])} and {len(outputs[1])} bytes, not the same")
    return problems


def csv_fits_the_tools(lab, _version):
    """LF rows by default, CRLF on request; every row says its seed and scenario, so awk's
    fields are the values, as the README's recipes use them."""
    problems = []
    for command in (["stats", "--seed", "21", "--frames", "400", "--every", "100"],
                    ["trace", "--seed", "21", "--frames", "2", "--flies", "3"],
                    ["sweep", "--seeds", "21", "--frames", "50"]):
        plain = run(lab, command + ["--hunger", "0.9", "--csv", "-"])
        crlf = run(lab, command + ["--hunger", "0.9", "--crlf", "--csv", "-"])
        what = command[0]
        if plain.returncode != 0 or crlf.returncode != 0:
            problems.append(f"{what}: status {plain.returncode} / {crlf.returncode}")
            continue
        if b"\r" in plain.stdout or not plain.stdout.endswith(b"\n"):
            problems.append(f"{what}: not LF rows by default: {plain.stdout[-40:]!r}")
        if crlf.stdout != plain.stdout.replace(b"\n", b"\r\n"):
            problems.append(f"{what} --crlf: not the same rows with CRLF")
        lines = plain.stdout.decode().splitlines()
        header = lines[0].split(",")
        if header[:13] != ["seed", "frames", "start_x", "start_y", "dung_x", "dung_y", "eater_x",
                           "eater_y", "flies", "smell", "hunger", "fear", "overridden"]:
            problems.append(f"{what}: the header begins {header[:13]}")
        for line in lines[1:]:
            fields = line.split(",")
            if fields[0] != "21" or fields[10] != "0.9" or "hunger" not in fields[12].split() or \
                    len(fields) != len(header):
                problems.append(f"{what}: row {line!r} does not say seed 21, hunger 0.9")
                break
    # The README's recipe: rows of seed 21 where more than 400 flies have reached the dung.
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "s21.csv")
        run(lab, ["stats", "--seed", "21", "--frames", "10000", "--every", "10", "--csv", path])
        counted = subprocess.run(f"awk -F, 'NR>1 && $19>400' {path} | wc -l", shell=True,
                                 capture_output=True, check=True).stdout.decode().strip()
        with open(path, newline="") as f:
            table = list(csv.DictReader(f))
        expected = sum(int(r["reached"]) > 400 for r in table)
        if not 0 < expected < len(table) or counted != str(expected):
            problems.append(f"awk counts {counted} rows, csv reads {expected} of {len(table)}")
    return problems


def help_and_version(lab, version):
    problems = []
    done = run(lab, ["--version"])
    if done.returncode != 0 or done.stdout.decode().strip() != f"flyswarm-lab {version}":
        problems.append(f"--version: status {done.returncode}, printed {done.stdout!r}")
    for argv in (["--help"], ["record", "--help"], ["watch", "--help"], ["trace", "--help"]):
        done = run(lab, argv)
        if done.returncode != 0 or b"Usage:" not in done.stdout or done.stderr:
            problems.append(f"{' '.join(argv)}: status {done.returncode}, "
                            f"stderr {done.stderr[:80]!r}")
    return problems


def interrupted_record_leaves_nothing(lab, _version):
    problems = []
    for number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        with tempfile.TemporaryDirectory() as folder:
            older = os.path.join(folder, "movie.gif")
            with open(older, "wb") as out:
                out.write(b"an older movie")
            # Far more frames than run in the time given: the signal comes mid-run.
            with capped_run.Started([lab, "record", "--seed", "3", "--frames", "100000000",
                                     "--gif", older, "--png",
                                     os.path.join(folder, "p.png")]) as child:
                deadline = time.monotonic() + 60
                while len(listing(folder)) < 3 and time.monotonic() < deadline:
                    time.sleep(0.01)  # both temporary files exist: the run is under way
                time.sleep(0.2)
                child.send_signal(number)
                try:
                    _, err = child.communicate(timeout=60)
                except subprocess.TimeoutExpired:
                    problems.append(f"{number.name}: still running 60 s after the signal")
                    continue
            if child.returncode != 130:
                problems.append(f"{number.name}: status {child.returncode}, expected 130 "
                                f"({err!r})")
            if listing(folder) != ["movie.gif"]:
                problems.append(f"{number.name}: the folder holds {listing(folder)}")
            with open(older, "rb") as data:
                if data.read() != b"an older movie":
                    problems.append(f"{number.name}: the older file was changed")
    return problems


def output_mode_follows_the_umask(lab, _version):
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "frame.png")
        old = os.umask(0o022)
        try:
            done = run(lab, ["record", "--seed", "1", "--frames", "1", "--png", path])
        finally:
            os.umask(old)
        if done.returncode != 0:
            return [f"record failed: {done.stderr!r}"]
        mode = os.stat(path).st_mode & 0o777
        return [] if mode == 0o644 else [f"the output's mode is {oct(mode)}, expected 0o644"]


def progress_only_on_a_terminal(lab, _version):
    """A long record draws a bar on a terminal and wipes it when interrupted; on a pipe, nothing.

    Both runs go on until the bar has been seen, so the test waits for what it needs however
    fast or busy the machine is: the run on the pipe started first, so it has run at least as
    long as the one that showed its bar."""
    import pty  # pylint: disable=import-outside-toplevel
    import select  # pylint: disable=import-outside-toplevel
    problems = []
    with tempfile.TemporaryDirectory() as folder:
        def argv(name):
            return [lab, "record", "--seed", "963", "--frames", "2000000000", "--png",
                    os.path.join(folder, name)]
        on_pipe = subprocess.Popen(argv("pipe.png"), stdout=subprocess.DEVNULL,
                                   stderr=subprocess.PIPE, start_new_session=True)
        leader, follower = pty.openpty()
        on_terminal = subprocess.Popen(argv("tty.png"), stdout=subprocess.DEVNULL,
                                       stderr=follower, start_new_session=True)
        os.close(follower)
        seen = b""
        try:
            deadline = time.monotonic() + 60
            while not (b"/2000000000 frames" in seen and b" left" in seen):
                if time.monotonic() > deadline or on_terminal.poll() is not None:
                    problems.append(f"no progress bar on a terminal within 60 s: {seen[-200:]!r}")
                    break
                if select.select([leader], [], [], 0.5)[0]:
                    seen += os.read(leader, 4096)
            for child in (on_terminal, on_pipe):
                if child.poll() is None:
                    child.send_signal(signal.SIGINT)
            while True:
                try:
                    chunk = os.read(leader, 4096)
                except OSError:  # the terminal is gone with the child
                    break
                if not chunk:
                    break
                seen += chunk
            on_terminal.wait(60)
            _, err = on_pipe.communicate(timeout=60)
        finally:
            for child in (on_terminal, on_pipe):
                if child.poll() is None:
                    os.killpg(child.pid, signal.SIGKILL)
                    child.wait()
            os.close(leader)
        if on_terminal.returncode != 130:
            problems.append(f"on a terminal, interrupted: status {on_terminal.returncode}")
        if seen and not seen.endswith(b"\r\x1b[K"):
            problems.append(f"the bar was not wiped at the end: {seen[-40:]!r}")
        if on_pipe.returncode != 130 or err:
            problems.append(f"on a pipe: status {on_pipe.returncode}, stderr {err[:80]!r}")
        left = sorted(os.listdir(folder))
        if left:
            problems.append(f"interrupted records left {left}")
    return problems

TESTS = [bad_commands, same_bytes_two_ways, csv_fits_the_tools, progress_only_on_a_terminal,
         help_and_version, interrupted_record_leaves_nothing, output_mode_follows_the_umask]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--lab", required=True)
    parser.add_argument("--version", required=True, help="the version the build gives")
    args = parser.parse_args()
    passed = failed = 0
    for test in TESTS:
        problems = test(os.path.abspath(args.lab), args.version)
        if problems:
            failed += 1
            print(f"FAIL {test.__name__}:\n    " + "\n    ".join(problems))
        else:
            passed += 1
            print(f"PASS {test.__name__}")
    print(f"{passed} passed, {failed} failed")
    return 0 if failed == 0 else 1


if __name__ == "__main__":
    # Whatever ends this test, a failed case or a timeout, nothing it started outlives it.
    keeper.guard()
    sys.exit(main())
