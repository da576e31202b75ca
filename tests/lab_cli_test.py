#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""flyswarm-lab's command line: every bad command gets one line on standard error and status 2
and leaves no file behind; an interrupted record leaves neither its output nor a temporary
file, and an older file of the same name stays as it was.

    lab_cli_test.py --lab build/flyswarm-lab --version 0.2.0

The last line printed is "N passed, M failed"; the status is 1 when anything failed.
"""

import argparse
import os
import signal
import subprocess
import sys
import tempfile
import time

import capped_run

# Each bad command line, run in an empty folder: {dir} is that folder.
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
    ("output in a missing folder", ["record", "--seed", "1", "--frames", "2", "--png",
                                    "{dir}/missing/a.png"]),
    ("output under a file", ["record", "--seed", "1", "--frames", "2", "--png",
                             "{dir}/plain/a.png"]),
    ("output is a folder", ["record", "--seed", "1", "--frames", "2", "--png", "{dir}/folder"]),
    ("second output cannot be written", ["record", "--seed", "1", "--frames", "2", "--png",
                                         "{dir}/a.png", "--gif", "{dir}/missing/a.gif"]),
    ("pace 0", ["watch", "--seed", "1", "--fps", "0"]),
    ("pace too high", ["watch", "--seed", "1", "--fps", "61441"]),
    ("pace not a number", ["watch", "--seed", "1", "--fps", "fast"]),
    ("watch with a bad seed", ["watch", "--seed", "one"]),
    ("pace with a sign", ["watch", "--seed", "1", "--fps", "+60"]),
    ("start frame negative", ["watch", "--seed", "1", "--from", "-1"]),
    ("start frame with an exponent", ["watch", "--seed", "1", "--from", "1e3"]),
    ("start frame past the limit", ["watch", "--seed", "1", "--from", "1000000000001"]),
    ("start frame missing", ["watch", "--seed", "1", "--from"]),
]

# What the folder holds before each bad command: a file and a folder that outputs may hit.
FIXTURE = {"plain": b"not a folder"}


def run(lab, argv, timeout=60):
    return capped_run.run([lab] + argv, timeout=timeout,
                          env={k: v for k, v in os.environ.items()
                               if k not in ("DISPLAY", "WAYLAND_DISPLAY")})


def listing(folder):
    return sorted(os.listdir(folder))


def bad_commands(lab, _version):
    problems = []
    for name, argv in BAD:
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
                problems.append(f"{name}: standard error is {lines!r}, expected one line")
            if done.stdout:
                problems.append(f"{name}: wrote {done.stdout[:80]!r} on standard output")
            if listing(folder) != before:
                problems.append(f"{name}: left {sorted(set(listing(folder)) - set(before))}")
    return problems


def help_and_version(lab, version):
    problems = []
    done = run(lab, ["--version"])
    if done.returncode != 0 or done.stdout.decode().strip() != f"flyswarm-lab {version}":
        problems.append(f"--version: status {done.returncode}, printed {done.stdout!r}")
    for argv in (["--help"], ["record", "--help"], ["watch", "--help"]):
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


def frames_lasting(lab, seconds):
    """Frames of seed 963 that take about SECONDS to record here: the frame's speed differs by
    machine and build, by more than ten times."""
    calibration = 20000
    with tempfile.TemporaryDirectory() as folder:
        started = time.monotonic()
        run(lab, ["record", "--seed", "963", "--frames", str(calibration), "--png",
                  os.path.join(folder, "c.png")])
        took = max(time.monotonic() - started, 1e-3)
    return max(calibration, int(calibration * seconds / took))


def progress_only_on_a_terminal(lab, _version):
    """A record of more than a second draws a bar on a terminal, and writes nothing on a pipe."""
    import pty  # pylint: disable=import-outside-toplevel
    problems = []
    with tempfile.TemporaryDirectory() as folder:
        argv = [lab, "record", "--seed", "963", "--frames", str(frames_lasting(lab, 3)), "--png",
                os.path.join(folder, "p.png")]
        leader, follower = pty.openpty()
        started = time.monotonic()
        child = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=follower)
        os.close(follower)
        seen = b""
        while True:
            try:
                chunk = os.read(leader, 4096)
            except OSError:  # the terminal is gone with the child
                break
            if not chunk:
                break
            seen += chunk
        child.wait(60)
        os.close(leader)
        took = time.monotonic() - started
        if child.returncode != 0:
            problems.append(f"on a terminal: status {child.returncode}")
        if took < 1.5:
            problems.append(f"the run on a terminal took {took:.1f} s, too short to tell")
        elif b"frames" not in seen or b"left" not in seen or b"[#" not in seen:
            problems.append(f"{took:.1f} s on a terminal showed no progress bar: {seen[-200:]!r}")
        if seen and not seen.endswith(b"\r\x1b[K"):
            problems.append(f"the bar was not wiped at the end: {seen[-40:]!r}")
        started = time.monotonic()
        done = run(lab, argv[1:], timeout=60)
        if time.monotonic() - started < 1.5:
            problems.append("the run on a pipe was too short to tell")
        if done.returncode != 0 or done.stderr:
            problems.append(f"on a pipe: status {done.returncode}, stderr {done.stderr[:80]!r}")
    return problems


TESTS = [bad_commands, progress_only_on_a_terminal, help_and_version, interrupted_record_leaves_nothing,
         output_mode_follows_the_umask]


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
    sys.exit(main())
