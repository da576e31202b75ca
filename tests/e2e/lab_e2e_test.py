#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""End-to-end tests of flyswarm-lab's viewer and of the seed in flyswarm's title: the real
binaries in a private Xvfb, read back by screenshots and compared, pixel for pixel, with the
pictures that `flyswarm-lab record` writes for the same seed and frame.

    lab_e2e_test.py --binary build/flyswarm --lab build/flyswarm-lab [-k PART]

The last line printed is "N passed, M failed"; the status is 1 when anything failed.
"""

import argparse
import os
import re
import signal
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_test as e2e  # noqa: E402  the X server, the screenshots and the X requests
from e2e_test import Failure, check  # noqa: E402

WIDTH, HEIGHT = e2e.WIDTH, e2e.HEIGHT
DASH = "\u2014"


class Lab(e2e.Flyswarm):
    """flyswarm-lab watch in the X server: the same window handling as the program's tests."""

    def __init__(self, x, argv):  # pylint: disable=super-init-not-called
        self.x = x
        self.child = x.spawn(argv)
        self.window = None
        self.key_sent = None

    def title(self):
        connection = e2e.XConnection(self.x.number)
        try:
            _, _, name = connection.get_property(self.window, "_NET_WM_NAME")
        finally:
            connection.close()
        return name.decode("utf-8", errors="replace")

    def wait_title(self, pattern, what, timeout=e2e.DEADLINE):
        """Polls the title until it matches; the match."""
        deadline = time.monotonic() + timeout
        while True:
            title = self.title()
            found = re.fullmatch(pattern, title)
            if found:
                return found
            check(time.monotonic() < deadline,
                  f"{what}: the title is {title!r} after {timeout} s, expected {pattern!r}")
            time.sleep(e2e.POLL)

    def shows(self, want, what, timeout=e2e.DEADLINE):
        """Waits until the window shows exactly the picture `want` (colour indices)."""
        deadline = time.monotonic() + timeout
        while True:
            image = self.screenshot()
            got = e2e.picture_in(image, 0, 0, 2)
            if got == want:
                return
            if time.monotonic() >= deadline:
                first = next(i for i in range(len(want)) if got[i] != want[i])
                raise Failure(f"{what}: the window differs from the recorded picture first at "
                              f"({first % WIDTH}, {first // WIDTH}): window {got[first]}, "
                              f"record {want[first]} (saved: {image.save('lab')})")
            time.sleep(0.05)


def recorded(x, lab, seed, frames):
    """The picture `flyswarm-lab record` writes for the seed after that many frames."""
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "frame.png")
        x.run([lab, "record", "--seed", str(seed), "--frames", str(frames), "--png", path],
              timeout=60)
        ppm = x.run([e2e.CONVERT, path, "ppm:-"])
    width, height, maxval, rgb = e2e.parse_netpbm(ppm, b"P6")
    check((width, height, maxval) == (WIDTH, HEIGHT, 255), f"record wrote {width}x{height}")
    colours = bytearray(WIDTH * HEIGHT)
    for i in range(WIDTH * HEIGHT):
        r, g, b = rgb[3 * i:3 * i + 3]
        colour = e2e.COLOUR_OF_RGB.get((r << 16) | (g << 8) | b)
        check(colour is not None, f"record's pixel {i} is not a palette colour")
        colours[i] = colour
    return bytes(colours)


def started_lab(x, argv):
    lab = Lab(x, argv)
    lab.wait_window()
    lab.focus()
    return lab


TESTS = []


def test(function):
    TESTS.append(function)
    return function


@test
def the_programs_title_gives_the_lab_its_scenario(binary, lab):
    with e2e.XServer() as x:
        program = e2e.started_program(x, binary)
        connection = e2e.XConnection(x.number)
        try:
            _, _, name = connection.get_property(program.window, "_NET_WM_NAME")
        finally:
            connection.close()
        title = name.decode("utf-8", errors="replace")
        found = re.fullmatch(rf"flyswarm {DASH} seed ([0-9]+)( · frame [0-9]+)?", title)
        check(found is not None, f"the program's title is {title!r}")
        seed = int(found.group(1))
        shown = e2e.picture_in(program.shown_picture(), 0, 0, 2)
        program.expect_end(program.press("a"), 0, b"", "the key a")
        setup = recorded(x, lab, seed, 0)

        # Outside the arena's interior nothing moves: border, legend and banner are the same.
        outside = [(px, py) for py in range(HEIGHT) for px in range(WIDTH)
                   if not e2e.in_interior(px, py)]
        differ = [p for p in outside if shown[p[1] * WIDTH + p[0]] != setup[p[1] * WIDTH + p[0]]]
        check(not differ, f"seed {seed}: the legend, banner or border differ at {differ[:5]}")
        # The marks: the dung ring is whole in the window (also where the fly-eater's ring
        # covered it at set-up), and what shows of the fly-eater's ring is where record put it.
        index = range(WIDTH * HEIGHT)
        brown_setup = {i for i in index if setup[i] == e2e.BROWN}
        green_setup = {i for i in index if setup[i] == e2e.GREEN}
        brown_shown = {i for i in index if shown[i] == e2e.BROWN}
        green_shown = {i for i in index if shown[i] == e2e.GREEN}
        check(brown_setup <= brown_shown <= brown_setup | green_setup,
              f"seed {seed}: the dung ring is not where record draws it")
        check(green_shown <= green_setup,
              f"seed {seed}: the fly-eater's ring is not where record draws it")
        print(f"    seed {seed}: legend, banner, border and marks agree with record")


@test
def watch_pauses_steps_paces_starts_again_and_quits(_binary, lab):
    seed = 1234
    with e2e.XServer() as x:
        viewer = started_lab(x, [lab, "watch", "--seed", str(seed), "--fps", "240"])
        viewer.wait_title(rf"flyswarm-lab {DASH} seed {seed} {DASH} frame [0-9]+ {DASH} "
                          r"240 frames/s", "at the start")
        viewer.press("space")
        paused = viewer.wait_title(rf"flyswarm-lab {DASH} seed {seed} {DASH} frame ([0-9]+) "
                                   rf"{DASH} 240 frames/s {DASH} paused", "after Space")
        frame = int(paused.group(1))
        check(frame > 0, "no frame ran before the pause")
        viewer.shows(recorded(x, lab, seed, frame), f"paused at frame {frame}")
        # The title holds still while paused.
        time.sleep(0.3)
        check(f"frame {frame} " in viewer.title(), "the frame count moved while paused")

        for key in ("Right", "period"):
            viewer.press(key)
            frame += 1
            viewer.wait_title(rf".* frame {frame} {DASH} 240 frames/s {DASH} paused", key)
            viewer.shows(recorded(x, lab, seed, frame), f"{key} to frame {frame}")

        viewer.press("plus")
        viewer.wait_title(rf".* frame {frame} {DASH} 480 frames/s {DASH} paused", "plus")
        viewer.press(["key", "minus", "minus", "minus"])
        viewer.wait_title(rf".* frame {frame} {DASH} 60 frames/s {DASH} paused", "minus x3")

        viewer.press("r")
        viewer.wait_title(rf".* frame 0 {DASH} 60 frames/s {DASH} paused", "r")
        viewer.shows(recorded(x, lab, seed, 0), "r: the set-up picture again")

        # Running again, the frames go on at the pace asked for: never faster (a busy machine
        # may show fewer).
        resumed = viewer.press("space")
        viewer.wait_title(rf".* frame ([1-9][0-9]*) {DASH} 60 frames/s", "Space again")
        time.sleep(1.0)
        later = int(re.search(r"frame ([0-9]+)", viewer.title()).group(1))
        seconds = time.monotonic() - resumed
        check(0 < later <= 60 * seconds + 5,
              f"at 60 frames/s frame {later} shows {seconds:.2f} s after frame 0")
        print(f"    at 60 frames/s: frame {later} after {seconds:.2f} s")
        viewer.expect_end(viewer.press("q"), 0, b"", "the key q")


@test
def watch_unpaced_escape_and_the_close_button(_binary, lab):
    with e2e.XServer() as x:
        viewer = started_lab(x, [lab, "watch", "--seed", "5", "--fps", "61440"])
        viewer.press("plus")
        viewer.wait_title(rf"flyswarm-lab {DASH} seed 5 {DASH} frame [0-9]+ {DASH} unpaced",
                          "plus past the top pace")
        viewer.press("minus")
        viewer.wait_title(rf".* {DASH} 61440 frames/s", "minus from unpaced")
        viewer.expect_end(viewer.press("Escape"), 0, b"", "Escape")

        viewer = started_lab(x, [lab, "watch", "--fps", "max"])
        found = viewer.wait_title(rf"flyswarm-lab {DASH} seed ([0-9]+) {DASH} frame [0-9]+ "
                                  rf"{DASH} unpaced", "without a seed")
        print(f"    a new seed from the time of day: {found.group(1)}")
        connection = e2e.XConnection(x.number)
        try:
            started = time.monotonic()
            connection.send_delete_window(viewer.window)
        finally:
            connection.close()
        viewer.expect_end(started, 0, b"", "the close button")

        viewer = started_lab(x, [lab, "watch", "--seed", "5"])
        started = time.monotonic()
        os.kill(viewer.child.pid, signal.SIGTERM)
        viewer.expect_end(started, 130, b"", "SIGTERM")


@test
def watch_with_closed_standard_descriptors_keeps_them_off_the_display(_binary, lab):
    with e2e.XServer() as x:
        viewer = Lab.__new__(Lab)
        viewer.x, viewer.window, viewer.key_sent = x, None, None
        viewer.child = x.spawn([lab, "watch", "--seed", "3"],
                               setup=e2e._child_setup_without_standard_descriptors)
        viewer.wait_window()
        viewer.focus()
        targets = e2e.descriptor_targets(viewer.child.pid)
        check(targets == ["/dev/null"] * 3, f"descriptors 0, 1, 2 are open on {targets}")
        viewer.expect_end(viewer.press("q"), 0, b"", "the key q")


@test
def watch_without_a_display_says_so(_binary, lab):
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    import subprocess  # pylint: disable=import-outside-toplevel
    done = subprocess.run([lab, "watch", "--seed", "1"], env=env, capture_output=True,
                          timeout=20)
    check(done.returncode == 1 and done.stdout == b"" and
          done.stderr == b"flyswarm-lab: no display to open a window on\n",
          f"without a display: status {done.returncode}, stdout {done.stdout!r}, "
          f"stderr {done.stderr!r}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--binary", required=True, help="the flyswarm program")
    parser.add_argument("--lab", required=True, help="flyswarm-lab")
    parser.add_argument("-k", dest="select", default="", help="run only tests whose name has this")
    args = parser.parse_args()
    binary, lab = os.path.abspath(args.binary), os.path.abspath(args.lab)
    status = e2e.without_tools()
    if status is not None:
        return status

    def stop(number, _frame):
        raise SystemExit(f"stopped by signal {number}")
    signal.signal(signal.SIGTERM, stop)

    return e2e.run_tests(TESTS, args.select, binary, lab)


if __name__ == "__main__":
    sys.exit(main())
