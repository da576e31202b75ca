#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""End-to-end tests of the window's own points: its icon, its close button, the keys that the
X server counts as modifiers and the display's refresh rate, with the real binaries in a
private Xvfb.

    window_points_test.py --binary build/flyswarm --lab build/flyswarm-lab [-k PART]

The last line printed is "N passed, M failed"; the status is 1 when anything failed.
"""

import argparse
import os
import re
import signal
import struct
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_test as e2e  # noqa: E402  the X server, the X requests and the program's window
from e2e_test import check  # noqa: E402

TESTS = []


def test(function):
    TESTS.append(function)
    return function


class Window(e2e.Flyswarm):
    """The program or the lab, started with its own command line and environment."""

    def __init__(self, x, argv, env):  # pylint: disable=super-init-not-called
        self.x = x
        self.child = x.spawn(argv, env)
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


def started(x, argv, env=None):
    window = Window(x, argv, x.env if env is None else env)
    window.wait_window()
    window.focus()
    return window


def icon_rgba(x, icon_file):
    """The installed icon as rows of (red, green, blue, alpha)."""
    rgba = x.run([e2e.CONVERT, icon_file, "-depth", "8", "rgba:-"])
    check(len(rgba) == 64 * 64 * 4, f"{icon_file} gave {len(rgba)} bytes of RGBA, not 64 x 64")
    return [tuple(rgba[4 * i:4 * i + 4]) for i in range(64 * 64)]


@test
def the_window_icon_is_transparent_where_the_installed_icon_is(binary, _lab):
    icon_file = os.path.join(os.path.dirname(binary), "generated", "icons", "flyswarm-64.png")
    check(os.path.exists(icon_file), f"no icon at {icon_file}")
    with e2e.XServer() as x:
        program = started(x, [binary])
        installed = icon_rgba(x, icon_file)
        connection = e2e.XConnection(x.number)
        try:
            icon = connection.cardinals(program.window, "_NET_WM_ICON", units=2 + 64 * 64)
        finally:
            connection.close()
        check(icon[:2] == [64, 64] and len(icon) == 2 + 64 * 64,
              f"_NET_WM_ICON holds {icon[:2]} and {len(icon) - 2} pixels")
        wrong = []
        for i, (red, green, blue, alpha) in enumerate(installed):
            shown = icon[2 + i]
            shown_alpha = shown >> 24 & 0xFF
            # A fully transparent pixel has no colour to compare.
            if shown_alpha != alpha or (alpha and shown & 0xFFFFFF != red << 16 | green << 8 | blue):
                wrong.append((i % 64, i // 64, f"{shown:#010x}", (red, green, blue, alpha)))
        check(not wrong, f"the window's icon differs from {os.path.basename(icon_file)} at "
                         f"{len(wrong)} pixels, first {wrong[:3]}")
        clear = sum(1 for pixel in installed if pixel[3] == 0)
        check(0 < clear < 64 * 64, f"the installed icon has {clear} transparent pixels")
        program.expect_end(program.press("a"), 0, b"", "the key a")
        print(f"    _NET_WM_ICON equals {os.path.basename(icon_file)}, alpha included "
              f"({clear} transparent pixels)")


@test
def the_close_button_ends_the_run_when_sdl_is_told_not_to_quit_on_it(binary, lab):
    for argv in ([binary], [lab, "watch", "--seed", "5"]):
        with e2e.XServer() as x:
            env = dict(x.env, SDL_QUIT_ON_LAST_WINDOW_CLOSE="0")
            window = started(x, argv, env)
            window.still_running(0.2, "start")
            connection = e2e.XConnection(x.number)
            try:
                since = time.monotonic()
                connection.send_delete_window(window.window)
            finally:
                connection.close()
            window.expect_end(since, 0, b"", f"{os.path.basename(argv[0])}: WM_DELETE_WINDOW "
                                             "with SDL_QUIT_ON_LAST_WINDOW_CLOSE=0")


def modifier_rows(connection):
    """The server's modifier map as its eight rows of key codes, Shift's first."""
    reply = connection.request(struct.pack("<BxH", 119, 1))  # GetModifierMapping
    per_row = reply[1]
    codes = reply[32:32 + 8 * per_row]
    return [list(codes[row * per_row:(row + 1) * per_row]) for row in range(8)]


MENU = 0xFF67


@test
def the_first_key_of_the_shift_row_alone_does_not_end_the_run(binary, _lab):
    with e2e.XServer() as x:
        x.run(["xmodmap", "-e", "clear shift", "-e", "add shift = Menu"])
        connection = e2e.XConnection(x.number)
        try:
            menu = connection.keycode(MENU)
            rows = modifier_rows(connection)
        finally:
            connection.close()
        check(rows[0][0] == menu, f"the Shift row is {rows[0]}, not Menu's code {menu} first")
        program = started(x, [binary])
        program.press("Menu")
        program.still_running(0.5, "Menu, the first key of the Shift row")
        program.expect_end(program.press("a"), 0, b"", "the key a after Menu")


# A display at 30 pictures a second: 1920 x 1080 with a pixel clock of 2200 x 1125 x 30 Hz.
SLOW_MODE = ["1920x1080_30", "74.25", "1920", "2008", "2052", "2200", "1080", "1084", "1089",
             "1125", "+hsync", "+vsync"]
SLOW_RATE = 30
SHOWN_OVER = 2.0
SHOWN_SPARE = 10


@test
def watch_shows_no_more_pictures_than_the_display_refreshes(binary, lab):
    counter = os.path.join(os.path.dirname(binary), "tests", "e2e", "libpresent_counter.so")
    check(os.path.exists(counter), f"no present counter at {counter}")
    with e2e.XServer() as x, tempfile.TemporaryDirectory() as directory:
        x.run(["xrandr", "--newmode"] + SLOW_MODE)
        x.run(["xrandr", "--addmode", "screen", SLOW_MODE[0]])
        x.run(["xrandr", "--output", "screen", "--mode", SLOW_MODE[0]])
        check(b"30.00*" in x.run(["xrandr"]), "the display is not at 30 Hz")
        path = os.path.join(directory, "presents")
        env = dict(x.env, LD_PRELOAD=counter, FLYSWARM_PRESENTS=path,
                   ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") + ":verify_asan_link_order=0")
        # 60 frames a second, above the display's rate: the latest frame at that rate.
        viewer = started(x, [lab, "watch", "--seed", "5", "--fps", "60"], env)
        viewer.still_running(SHOWN_OVER, "start")
        viewer.expect_end(viewer.press("q"), 0, b"", "the key q")
        with open(path) as times_file:
            times = [int(line) / 1e9 for line in times_file]
        check(len(times) >= 2, f"the window was shown {len(times)} times in {SHOWN_OVER} s")
        span = times[-1] - times[0]
        allowed = int(span * SLOW_RATE) + 1 + SHOWN_SPARE
        check(len(times) <= allowed, f"on a {SLOW_RATE} Hz display the window was shown "
                                     f"{len(times)} times in {span:.2f} s, more than {allowed}")
        print(f"    {len(times)} pictures in {span:.2f} s on a {SLOW_RATE} Hz display "
              f"(at most {allowed})")


DASH = "\u2014"
QUIET = 0.3  # how long a key that asks for nothing is given to show that it did nothing


@test
def watch_takes_the_keypads_keys_and_the_keys_that_shift_shares(_binary, lab):
    seed = 7
    with e2e.XServer() as x:
        viewer = started(x, [lab, "watch", "--seed", str(seed), "--fps", "60"])
        viewer.press("space")
        paused = rf"flyswarm-lab {DASH} seed {seed} {DASH} frame ([0-9]+) {DASH} (.+) {DASH} paused"
        frame = int(viewer.wait_title(paused, "Space").group(1))
        viewer.press("KP_Decimal")
        viewer.wait_title(paused.replace("([0-9]+)", str(frame + 1)), "the keypad's . one frame")
        for key, pace in (("KP_Add", 120), ("KP_Subtract", 60), ("equal", 120), ("KP_0", 60),
                          ("minus", 30), ("0", 60)):
            viewer.press(key)
            viewer.wait_title(paused.replace("(.+)", f"{pace} frames/s"), f"{key} to {pace}")
        # The keypad's / and 1 ask for nothing; / (the key of ?) for the keys.
        for key in ("KP_Divide", "KP_1"):
            viewer.press(key)
            viewer.still_running(QUIET, key)
            check(viewer.child.stdout() == b"", f"{key} printed {viewer.child.stdout()!r}")
            check(int(viewer.wait_title(paused, key).group(1)) == frame + 1, f"{key} ran a frame")
        viewer.press("slash")
        deadline = time.monotonic() + e2e.DEADLINE
        while not viewer.child.stdout().endswith(b"quit\n"):
            check(time.monotonic() < deadline, f"/ printed {viewer.child.stdout()!r}")
            time.sleep(e2e.POLL)
        check(viewer.child.stdout().count(b"Keys:") == 1, "/ printed the keys more than once")
        viewer.press("KP_Enter")
        viewer.still_running(QUIET, "the keypad's Enter")
        viewer.expect_end(viewer.press("q"), 0, viewer.child.stdout(), "q")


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
