# SPDX-License-Identifier: MIT
"""The program under test in an X server: its window found, read and sent keys."""
import os
import subprocess
import time

from .children import DEADLINE, POLL, _child_setup, check
from .picture import WINDOW_SIZE
from .screen import screenshot, shows_picture
from .xclient import XConnection

NO_DISPLAY_LINE = b"BGI Error: Graphics not initialized (use InitGraph)\n"
BREAK_LINE = b"^C\n"


class Flyswarm:
    def __init__(self, x, binary, env=None, ignore_sigint=False):
        self.x = x
        self.child = x.spawn([binary], env, ignore_sigint)
        self.window = None
        self.key_sent = None  # how long the last xdotool key ran

    def wait_window(self, timeout=DEADLINE):
        """Polls for the program's visible window; the seconds it took to appear."""
        deadline = self.child.started + timeout
        while True:
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid",
                                    str(self.child.pid)], env=self.x.env, capture_output=True,
                                   timeout=10, preexec_fn=_child_setup)
            windows = found.stdout.split()
            if windows:
                check(len(windows) == 1, f"the program shows {len(windows)} windows")
                self.window = int(windows[0])
                return time.monotonic() - self.child.started
            check(self.child.running(), "the program ended before its window appeared: "
                  + self.child.describe())
            check(time.monotonic() < deadline,
                  f"no visible window within {timeout} s: " + self.child.describe())
            time.sleep(POLL)

    def screenshot(self):
        return screenshot(self.x, self.window)

    def shown_picture(self, timeout=DEADLINE):
        """The first screenshot that shows the picture: the window at 1280 x 960, scale 2."""
        deadline = time.monotonic() + timeout
        while True:
            image = self.screenshot()
            if (image.width, image.height) == WINDOW_SIZE and shows_picture(image, 0, 0, 2):
                return image
            check(time.monotonic() < deadline,
                  lambda: f"the window shows no picture within {timeout} s "
                          f"(saved: {image.save('no-picture')})")
            time.sleep(0.05)

    def focus(self):
        self.x.run(["xdotool", "windowfocus", "--sync", str(self.window)])

    def press(self, command):
        """Runs an xdotool key command (key NAME..., keydown, keyup); the moment it began."""
        if isinstance(command, str):
            command = ["key", command]
        started = time.monotonic()
        self.x.run(["xdotool"] + list(command))
        self.key_sent = time.monotonic() - started
        return started

    def still_running(self, seconds, after):
        status = self.child.wait_exit(seconds)
        check(status is None, f"the program ended after {after}: " + self.child.describe())

    def expect_end(self, since, status, stdout, what, timeout=DEADLINE):
        """Waits for the exit; checks status, stdout and that the window is gone. Returns the
        time from `since` to the exit."""
        got = self.child.wait_exit(since + timeout - time.monotonic())
        check(got is not None, f"the program is still running {timeout} s after {what}")
        latency = self.child.exited_at - since if self.child.exited_at else 0.0
        check(got == status and self.child.stdout() == stdout,
              f"after {what}: expected status {status} and stdout {stdout!r}, got "
              + self.child.describe())
        if self.window is not None:
            connection = XConnection(self.x.number)
            try:
                deadline = time.monotonic() + DEADLINE
                while connection.geometry(self.window) is not None:
                    check(time.monotonic() < deadline, f"the window is still there {DEADLINE} s "
                                                       f"after the program ended ({what})")
                    time.sleep(POLL)
            finally:
                connection.close()
        return latency


def started_program(x, binary, env=None, ignore_sigint=False):
    program = Flyswarm(x, binary, env, ignore_sigint)
    program.wait_window()
    program.focus()
    return program


def counting_presents(env, built_program, times_file):
    """The environment in which a program notes the time of each present of its window into
    times_file, at its exit (present_counter preloaded, built beside the program)."""
    counter = os.path.join(os.path.dirname(built_program), "tests", "e2e",
                           "libpresent_counter.so")
    check(os.path.exists(counter), f"no present counter at {counter}")
    return dict(env, LD_PRELOAD=counter, FLYSWARM_PRESENTS=times_file,
                # Under the sanitizers their run-time library is no longer the first loaded.
                ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") + ":verify_asan_link_order=0")


def present_times(times_file):
    """The monotonic seconds of each present that counting_presents noted."""
    with open(times_file) as times:
        return [int(line) / 1e9 for line in times]
