# SPDX-License-Identifier: MIT
"""End-to-end tests of flyswarm-lab's viewer and of the seed in flyswarm's title: the real
binaries in a private Xvfb, read back by screenshots and compared, pixel for pixel, with the
pictures that `flyswarm-lab record` writes for the same seed and frame.
"""

import contextlib
import fcntl
import os
import re
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import termios
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
# pylint: disable=wrong-import-position
from harness import children, picture, screen  # noqa: E402
from harness.runner import Case  # noqa: E402
from harness.program import (Flyswarm, counting_presents, present_times,  # noqa: E402
                             started_program)
from harness.children import Failure, check  # noqa: E402
from harness.xclient import XConnection  # noqa: E402
from harness.xserver import XServer  # noqa: E402

WIDTH, HEIGHT = picture.WIDTH, picture.HEIGHT
DASH = "\u2014"


class Lab(Flyswarm):
    """flyswarm-lab watch in the X server: the same window handling as the program's tests."""

    def __init__(self, x, argv, stderr=None, env=None):  # pylint: disable=super-init-not-called
        self.x = x
        self.child = children.Child(argv, x.env if env is None else env, stderr=stderr)
        x.children.append(self.child)
        self.window = None
        self.key_sent = None

    def title(self):
        connection = XConnection(self.x.number)
        try:
            _, _, name = connection.get_property(self.window, "_NET_WM_NAME")
        finally:
            connection.close()
        return name.decode("utf-8", errors="replace")

    def wait_title(self, pattern, what, timeout=children.DEADLINE):
        """Polls the title until it matches; the match."""
        deadline = time.monotonic() + timeout
        while True:
            title = self.title()
            found = re.fullmatch(pattern, title)
            if found:
                return found
            check(time.monotonic() < deadline,
                  f"{what}: the title is {title!r} after {timeout} s, expected {pattern!r}")
            time.sleep(children.POLL)

    def shows(self, want, what, timeout=children.DEADLINE):
        """Waits until the window shows exactly the picture `want` (colour indices)."""
        deadline = time.monotonic() + timeout
        while True:
            image = self.screenshot()
            got = screen.picture_in(image, 0, 0, 2)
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
        ppm = x.run([screen.CONVERT, path, "ppm:-"])
    width, height, maxval, rgb = screen.parse_netpbm(ppm, b"P6")
    check((width, height, maxval) == (WIDTH, HEIGHT, 255), f"record wrote {width}x{height}")
    colours = bytearray(WIDTH * HEIGHT)
    for i in range(WIDTH * HEIGHT):
        r, g, b = rgb[3 * i:3 * i + 3]
        colour = picture.COLOUR_OF_RGB.get((r << 16) | (g << 8) | b)
        check(colour is not None, f"record's pixel {i} is not a palette colour")
        colours[i] = colour
    return bytes(colours)


def started_lab(x, argv, stderr=None):
    lab = Lab(x, argv, stderr)
    lab.wait_window()
    lab.focus()
    return lab


def wait_output(read, want, what, timeout=children.DEADLINE):
    """Polls read() (bytes so far) until `want` is in it; the bytes."""
    deadline = time.monotonic() + timeout
    while True:
        got = read()
        if want in got:
            return got
        check(time.monotonic() < deadline, f"{what}: {want!r} not seen within {timeout} s, "
                                           f"got {got[-400:]!r}")
        time.sleep(children.POLL)


@contextlib.contextmanager
def working_folder():
    """A fresh temporary folder as the current one, for the children started in it."""
    before = os.getcwd()
    folder = tempfile.mkdtemp(prefix="flyswarm-lab-watch-")
    os.chdir(folder)
    try:
        yield folder
    finally:
        os.chdir(before)
        if os.path.isdir(folder):
            for name in os.listdir(folder):
                os.unlink(os.path.join(folder, name))
            os.rmdir(folder)


def picture_file(x, path):
    """A PNG's picture as colour indices."""
    ppm = x.run([screen.CONVERT, path, "ppm:-"])
    width, height, _, rgb = screen.parse_netpbm(ppm, b"P6")
    check((width, height) == (WIDTH, HEIGHT), f"{path} is {width}x{height}")
    return bytes(picture.COLOUR_OF_RGB.get((rgb[3 * i] << 16) | (rgb[3 * i + 1] << 8) | rgb[3 * i + 2],
                                       255) for i in range(WIDTH * HEIGHT))


def stats_row(lab, seed, frame):
    """The numbers of `stats` at the frame, by column name."""
    done = subprocess.run([lab, "stats", "--seed", str(seed), "--frames", str(frame),
                           "--every", str(max(frame, 1)), "--csv", "-"],
                          capture_output=True, timeout=60, check=True)
    lines = done.stdout.decode().splitlines()
    names, last = lines[0].split(","), lines[-1].split(",")
    row = dict(zip(names, last))
    check(row.get("frame") == str(frame), f"stats gave {lines[-1]!r} for frame {frame}")
    return row




def the_programs_title_gives_the_lab_its_scenario(binary, lab):
    with XServer() as x:
        program = started_program(x, binary)
        connection = XConnection(x.number)
        try:
            _, _, name = connection.get_property(program.window, "_NET_WM_NAME")
        finally:
            connection.close()
        title = name.decode("utf-8", errors="replace")
        found = re.fullmatch(rf"flyswarm {DASH} seed ([0-9]+)( · frame [0-9]+)?", title)
        check(found is not None, f"the program's title is {title!r}")
        seed = int(found.group(1))
        shown = screen.picture_in(program.shown_picture(), 0, 0, 2)
        program.expect_end(program.press("a"), 0, b"", "the key a")
        setup = recorded(x, lab, seed, 0)

        # Outside the arena's interior nothing moves: border, legend and banner are the same.
        outside = [(px, py) for py in range(HEIGHT) for px in range(WIDTH)
                   if not picture.in_interior(px, py)]
        differ = [p for p in outside if shown[p[1] * WIDTH + p[0]] != setup[p[1] * WIDTH + p[0]]]
        check(not differ, f"seed {seed}: the legend, banner or border differ at {differ[:5]}")
        # The marks: the dung ring is whole in the window (also where the fly-eater's ring
        # covered it at set-up), and what shows of the fly-eater's ring is where record put it.
        index = range(WIDTH * HEIGHT)
        brown_setup = {i for i in index if setup[i] == picture.BROWN}
        green_setup = {i for i in index if setup[i] == picture.GREEN}
        brown_shown = {i for i in index if shown[i] == picture.BROWN}
        green_shown = {i for i in index if shown[i] == picture.GREEN}
        check(brown_setup <= brown_shown <= brown_setup | green_setup,
              f"seed {seed}: the dung ring is not where record draws it")
        check(green_shown <= green_setup,
              f"seed {seed}: the fly-eater's ring is not where record draws it")
        print(f"    seed {seed}: legend, banner, border and marks agree with record")


def watch_pauses_steps_paces_starts_again_and_quits(lab):
    seed = 1234
    with XServer() as x:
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


def watch_unpaced_escape_and_the_close_button(lab):
    with XServer() as x:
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
        connection = XConnection(x.number)
        try:
            started = time.monotonic()
            connection.send_delete_window(viewer.window)
        finally:
            connection.close()
        viewer.expect_end(started, 0, b"", "the close button")

        for number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            viewer = started_lab(x, [lab, "watch", "--seed", "5"])
            started = time.monotonic()
            os.kill(viewer.child.pid, number)
            viewer.expect_end(started, 130, b"", number.name)
            check(viewer.child.stderr() == b"", f"{number.name}: standard error got "
                                                f"{viewer.child.stderr()!r}")


KEY_LINES = [b"Space", b"Right or .", b"+ (or =), -", b"0 ", b"r ", b"n ", b"s ", b"h or ?",
             b"q, Esc"]


def paused_at(viewer, seed, what):
    found = viewer.wait_title(rf"flyswarm-lab {DASH} seed {seed} {DASH} frame ([0-9]+) {DASH} "
                              rf"[0-9a-z/ ]+ {DASH} paused", what)
    return int(found.group(1))


def watch_keys_tell_the_keys_save_the_picture_and_walk_the_pace_ladder(lab):
    seed = 4321
    with working_folder() as folder, XServer() as x:
        viewer = started_lab(x, [lab, "watch", "--seed", str(seed), "--fps", "240"])
        for count, key in enumerate(("h", "question"), start=1):
            viewer.press(key)
            shown = wait_output(viewer.child.stdout, b"Keys:", key)
            deadline = time.monotonic() + children.DEADLINE
            while shown.count(b"Keys:") < count or not shown.endswith(b"quit\n"):
                check(time.monotonic() < deadline, f"{key}: the keys are not printed whole")
                time.sleep(children.POLL)
                shown = viewer.child.stdout()
            missing = [k for k in KEY_LINES if k not in shown.split(b"Keys:")[count]]
            check(not missing, f"{key}: the keys printed lack {missing}: {shown!r}")

        viewer.press("space")
        frame = paused_at(viewer, seed, "Space")
        printed = len(viewer.child.stdout())
        viewer.press("s")
        name = f"flyswarm-{seed}-{frame}.png"
        wait_output(lambda: viewer.child.stdout()[printed:], f"{name}\n".encode(), "s")
        check(os.listdir(folder) == [name], f"s left {os.listdir(folder)} in the folder")
        check(picture_file(x, os.path.join(folder, name)) == recorded(x, lab, seed, frame),
              f"{name} is not record's picture of frame {frame}")

        # Down the ladder to its foot, where - stays, and back up to 60, rung for rung.
        viewer.press("0")
        viewer.wait_title(rf".* frame {frame} {DASH} 60 frames/s {DASH} paused", "0")
        for key, pace in [("minus", p) for p in (30, 15, 10, 5, 2, 1, 1)] + \
                         [("plus", p) for p in (2, 5, 10, 15, 30, 60, 120, 240)]:
            viewer.press(key)
            viewer.wait_title(rf".* frame {frame} {DASH} {pace} frames/s {DASH} paused",
                              f"{key} to {pace}")
        viewer.press("0")
        viewer.wait_title(rf".* frame {frame} {DASH} 60 frames/s {DASH} paused", "0 from 240")

        # A single frame asked just before r is not run after the restart.
        viewer.press(["key", "--delay", "0", "period", "r"])
        viewer.wait_title(rf".* seed {seed} {DASH} frame 0 {DASH} 60 frames/s {DASH} paused",
                          ". then r")
        time.sleep(0.3)
        check(f"frame 0 {DASH}" in viewer.title(), f". then r: the title is {viewer.title()!r}")
        viewer.shows(recorded(x, lab, seed, 0), ". then r: the set-up picture")

        viewer.press("n")
        found = viewer.wait_title(rf"flyswarm-lab {DASH} seed ([0-9]+) {DASH} frame 0 {DASH} "
                                  rf"60 frames/s {DASH} paused", "n")
        fresh = int(found.group(1))
        check(fresh != seed, "n kept the seed")
        viewer.shows(recorded(x, lab, fresh, 0), f"n: the set-up picture of seed {fresh}")
        viewer.press("Right")
        viewer.wait_title(rf".* seed {fresh} {DASH} frame 1 {DASH} 60 frames/s {DASH} paused",
                          "Right after n")

        # A save that cannot be written says why, and the viewer goes on.
        os.unlink(os.path.join(folder, name))
        os.rmdir(folder)
        viewer.press("s")
        wait_output(viewer.child.stderr, f"flyswarm-lab: cannot write flyswarm-{fresh}-1.png: "
                    "No such file or directory\n".encode(), "s in a folder that is gone")
        viewer.press("space")
        viewer.wait_title(rf".* seed {fresh} {DASH} frame [0-9]+ {DASH} 60 frames/s",
                          "Space after a failed save")
        viewer.expect_end(viewer.press("q"), 0, viewer.child.stdout(), "q")


def watch_from_starts_paused_at_that_frame(lab):
    seed = 77
    with XServer() as x:
        # The second as a person replays what the program showed: its title pasted whole.
        for start, given in ((0, str(seed)), (3000, f"flyswarm {DASH} seed {seed} · frame 3000")):
            viewer = started_lab(x, [lab, "watch", "--seed", given, "--from", str(start)])
            viewer.wait_title(rf"flyswarm-lab {DASH} seed {seed} {DASH} frame {start} {DASH} "
                              rf"60 frames/s {DASH} paused", f"--from {start}", timeout=20)
            viewer.shows(recorded(x, lab, seed, start), f"--from {start}")
            viewer.press("period")
            viewer.wait_title(rf".* frame {start + 1} {DASH} 60 frames/s {DASH} paused",
                              f". after --from {start}")
            viewer.shows(recorded(x, lab, seed, start + 1), f". after --from {start}")
            viewer.expect_end(viewer.press("Escape"), 0, b"", "Escape")


class Terminal:
    """A pseudo-terminal for the viewer's standard error, read all the while by a thread."""

    def __init__(self, columns):
        self.master, self.slave = os.openpty()
        self.resize(columns)
        self.data = bytearray()
        self.lock = threading.Lock()
        self.reading = threading.Event()
        self.reading.set()
        self.held = threading.Event()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def hold(self):
        """As a terminal held by Ctrl-S: nothing reads it, and its buffer is full."""
        self.reading.clear()
        filler = os.open(os.ttyname(self.slave), os.O_WRONLY | os.O_NONBLOCK | os.O_NOCTTY)
        try:
            os.write(filler, b".")  # wakes the reader, which then stops
            check(self.held.wait(10), "the terminal's reader did not stop")
            # The kernel moves what was written on to the reader's side a little later, and
            # then takes more: full is when a while later it still takes nothing.
            while True:
                written = 0
                try:
                    while True:
                        written += os.write(filler, b"." * 1024)
                except BlockingIOError:
                    pass
                if written == 0:
                    break
                time.sleep(0.1)
        finally:
            os.close(filler)

    def release(self):
        self.reading.set()

    def resize(self, columns):
        fcntl.ioctl(self.master, termios.TIOCSWINSZ, struct.pack("HHHH", 24, columns, 0, 0))

    def _read(self):
        while True:
            if not self.reading.is_set():
                self.held.set()
                self.reading.wait()
                self.held.clear()
            try:
                chunk = os.read(self.master, 4096)
            except OSError:
                return
            if not chunk:
                return
            with self.lock:
                self.data += chunk

    def read(self):
        with self.lock:
            return bytes(self.data)

    def close(self):
        os.close(self.slave)
        os.close(self.master)


STATUS = re.compile(r"seed (?P<seed>[0-9]+)  frame (?P<frame>[0-9]+)  (?P<pace>[0-9a-z/ ]+?)"
                    r"(?P<paused>  paused)?  near_dung (?P<near_dung>[0-9]+)  reached "
                    r"(?P<reached>[0-9]+)  mean_dung (?P<mean_dung>[0-9.]+)  mean_eater "
                    r"(?P<mean_eater>[0-9.]+)")


def status_lines(data):
    """The status lines written so far: each is "\\r" LINE "\\x1b[K"."""
    return re.findall(rb"\r([^\r\x1b]*)\x1b\[K", data)


FIELD = re.compile(r"seed \d+|frame \d+|\d+ frames/s|unpaced|paused|near_dung \d+|reached \d+|"
                   r"mean_dung [\d.]+|mean_eater [\d.]+")


def status_agrees_with_stats(terminal, lab, seed, frame, pace):
    """Waits for the paused status line of the frame; checks it against `stats`."""
    want = stats_row(lab, seed, frame)
    deadline = time.monotonic() + children.DEADLINE
    while True:
        lines = status_lines(terminal.read())
        last = lines[-1].decode() if lines else ""
        found = STATUS.fullmatch(last)
        if found and found["frame"] == str(frame) and found["paused"]:
            break
        check(time.monotonic() < deadline,
              f"paused at frame {frame}, the status line reads {last!r}")
        time.sleep(children.POLL)
    check(found["seed"] == str(seed) and found["pace"] == pace, f"the status line reads {last!r}")
    for name in ("near_dung", "reached", "mean_dung", "mean_eater"):
        check(found[name] == want[name], f"frame {frame}: the status line's {name} is "
                                         f"{found[name]}, stats says {want[name]}")
    print(f"    frame {frame}: {last}")


def watch_shows_a_status_line_on_a_terminal_and_none_elsewhere(lab):
    # Seed 99 has flies near the dung, and some that reached it, from about frame 750 on.
    seed = 99
    with XServer() as x:
        terminal = Terminal(200)
        try:
            viewer = started_lab(x, [lab, "watch", "--seed", str(seed), "--fps", "240",
                                     "--from", "1000"], stderr=terminal.slave)
            status_agrees_with_stats(terminal, lab, seed, 1000, "240 frames/s")

            # Running: at most ten lines a second, however fast the frames go.
            viewer.press("space")
            wait_output(terminal.read, b"240 frames/s  near_dung", "running")
            first = len(status_lines(terminal.read()))
            since = time.monotonic()
            time.sleep(2.0)
            written = len(status_lines(terminal.read())) - first
            seconds = time.monotonic() - since
            check(written <= 10 * seconds + 2,
                  f"{written} status lines in {seconds:.1f} s: more than ten a second")
            check(written >= 1, f"no status line in {seconds:.1f} s of running frames")
            viewer.press("space")
            frame = paused_at(viewer, seed, "Space")
            status_agrees_with_stats(terminal, lab, seed, frame, "240 frames/s")

            # A terminal that takes no more output holds the line back, not the viewer.
            terminal.hold()
            for step in (1, 2):
                viewer.press("period")
                viewer.wait_title(rf".* frame {frame + step} {DASH} 240 frames/s {DASH} paused",
                                  f". {step} with the terminal held")
            time.sleep(0.3)  # the viewer tries to write its line meanwhile
            terminal.release()
            status_agrees_with_stats(terminal, lab, seed, frame + 2, "240 frames/s")
            frame += 2

            # Never wider than the terminal: a wrapped line would not be rewritten in place.
            terminal.resize(40)
            viewer.press("period")
            wait_output(lambda: b"\n".join(status_lines(terminal.read())),
                        f"seed {seed}  frame {frame + 1}".encode(), "after a resize")
            last = status_lines(terminal.read())[-1]
            check(len(last) <= 39, f"on 40 columns the status line is {last!r}")
            # Fitted by leaving out whole fields, the least useful first, never cut in one.
            check(last.decode() == f"seed {seed}  frame {frame + 1}  paused",
                  f"on 40 columns the status line is {last!r}")
            terminal.resize(80)
            viewer.press("period")
            wait_output(lambda: b"\n".join(status_lines(terminal.read())),
                        f"seed {seed}  frame {frame + 2}".encode(), "after a resize to 80")
            last = status_lines(terminal.read())[-1].decode()
            fields = last.split("  ")
            check(len(last) <= 79 and all(FIELD.fullmatch(f) for f in fields) and
                  "mean_eater" not in last and any(f.startswith("reached ") for f in fields),
                  f"on 80 columns the status line is {last!r}")
            viewer.expect_end(viewer.press("q"), 0, b"", "q")
            check(terminal.read().endswith(b"\r\x1b[K"), "the status line is not wiped at the end")
        finally:
            terminal.close()

        viewer = started_lab(x, [lab, "watch", "--seed", str(seed)])
        viewer.press("space")
        paused_at(viewer, seed, "Space")
        viewer.expect_end(viewer.press("q"), 0, b"", "q")
        check(viewer.child.stderr() == b"",
              f"standard error is no terminal, yet it got {viewer.child.stderr()!r}")


# At the display's own rate every frame is shown, each about one refresh after the one before:
# over a stretch this long, as many pictures as frames (a viewer that waits a whole refresh
# after its last picture misses about one frame in ten, two refreshes apart). A busy machine
# may keep the viewer from its frame for longer than a refresh, and it then runs two frames and
# shows the latest: the viewer gets a few tries, and one stretch without a miss is enough.
EVERY_FRAME_OVER = 2.0
EVERY_FRAME_TRIES = 5


def pictures_and_frames(x, lab, folder, attempt):
    """(pictures shown, frames run, median seconds between pictures) over EVERY_FRAME_OVER of
    `watch --fps 60`."""
    presents = os.path.join(folder, f"presents-{attempt}")
    viewer = Lab(x, [lab, "watch", "--seed", "7", "--fps", "60"],
                 env=counting_presents(x.env, lab, presents))
    viewer.wait_window()
    viewer.focus()
    frame = rf"flyswarm-lab {DASH} seed 7 {DASH} frame ([0-9]+) {DASH} 60 frames/s"
    first = int(viewer.wait_title(frame, "running at 60 frames/s").group(1))
    since = time.monotonic()
    time.sleep(EVERY_FRAME_OVER)
    last = int(viewer.wait_title(frame, "still running").group(1))
    until = time.monotonic()
    viewer.expect_end(viewer.press("q"), 0, b"", "the key q")
    shown = [t for t in present_times(presents) if since <= t <= until]
    gaps = sorted(b - a for a, b in zip(shown, shown[1:]))
    return len(shown), last - first, gaps[len(gaps) // 2] if gaps else float("inf")


def watch_at_the_display_rate_shows_every_frame(lab):
    tries = []
    with XServer() as x, tempfile.TemporaryDirectory() as folder:
        while len(tries) < EVERY_FRAME_TRIES:
            pictures, frames, median = pictures_and_frames(x, lab, folder, len(tries))
            check(frames > 0, f"no frame ran in {EVERY_FRAME_OVER} s at 60 frames/s")
            tries.append(f"{pictures} pictures for {frames} frames, a median "
                         f"{median * 1000:.1f} ms apart")
            # The title is read between two frames: one at either end may fall outside.
            if pictures >= frames - 1 and median < 1.5 / 60:
                break
        print(f"    over {EVERY_FRAME_OVER} s at 60 frames/s: " + "; ".join(tries))
        check(len(tries) < EVERY_FRAME_TRIES or pictures >= frames - 1 and median < 1.5 / 60,
              "on a display of 60 pictures a second, at 60 frames/s frames were not shown: "
              + "; ".join(tries))


def cpu_seconds(pid):
    """User and system time of the process so far."""
    with open(f"/proc/{pid}/stat", "rb") as stat:
        fields = stat.read().rsplit(b")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def watch_at_a_slow_pace_sleeps_between_frames(lab):
    with XServer() as x:
        viewer = started_lab(x, [lab, "watch", "--seed", "3", "--fps", "10"])
        viewer.wait_title(rf".* frame [1-9][0-9]* {DASH} 10 frames/s", "running")
        for state in ("running at 10 frames/s", "paused"):
            used, since = cpu_seconds(viewer.child.pid), time.monotonic()
            time.sleep(3.0)
            share = (cpu_seconds(viewer.child.pid) - used) / (time.monotonic() - since)
            print(f"    {state}: {share * 100:.1f} % of a CPU")
            check(share < 0.20, f"{state}, the viewer used {share * 100:.0f} % of a CPU")
            if state != "paused":
                viewer.press("space")
                paused_at(viewer, 3, "Space")
        viewer.expect_end(viewer.press("q"), 0, b"", "q")


@contextlib.contextmanager
def silent_x_server():
    """A display number whose socket accepts connections and never answers: the lock file and
    the socket that an X server makes, on a number that no server holds."""
    for number in range(400, 500):
        lock = f"/tmp/.X{number}-lock"
        try:
            fd = os.open(lock, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o444)
        except FileExistsError:
            continue
        os.write(fd, f"{os.getpid():10d}\n".encode())
        os.close(fd)
        path = f"/tmp/.X11-unix/X{number}"
        servers, accepted = [], []
        try:
            os.makedirs("/tmp/.X11-unix", mode=0o1777, exist_ok=True)
            if os.path.exists(path):
                continue
            for address in ("\0" + path, path):
                server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                servers.append(server)
                server.bind(address)
                server.listen(16)

            def accept_all(server):
                while True:
                    try:
                        accepted.append(server.accept()[0])
                    except OSError:
                        return
            for server in servers:
                threading.Thread(target=accept_all, args=(server,), daemon=True).start()
            yield f":{number}"
            return
        except OSError:
            continue
        finally:
            for connection in servers + accepted:
                connection.close()
            if os.path.exists(path) and servers:
                os.unlink(path)
            os.unlink(lock)
    raise Failure("no free display number from 400 to 499 for a silent server")


def ends_on_time(child, number, what):
    """Sends the signal (None: waits for the start-up limit); checks the lab's way out."""
    if number is None:
        status = child.wait_exit(STARTUP_LIMIT)
        stderr = b"flyswarm-lab: no display to open a window on\n"
        check(status == 1 and child.stdout() == b"" and child.stderr() == stderr,
              f"{what}, left alone: expected status 1 and {stderr!r} within {STARTUP_LIMIT} s, "
              "got " + child.describe())
        print(f"    {what}, left alone: status 1 after "
              f"{(child.exited_at - child.started) * 1000:.0f} ms")
        return
    since = time.monotonic()
    os.kill(child.pid, number)
    status = child.wait_exit(SIGNAL_DEADLINE)
    check(status == 130 and child.stdout() == b"",
          f"{what}, {number.name}: expected status 130 within {SIGNAL_DEADLINE} s, got "
          + child.describe())
    print(f"    {what}, {number.name}: status 130, "
          f"exit {(child.exited_at - since) * 1000:.1f} ms after it")


# The start-up gives up after 5 s; these are the deadlines of the tests, not the lab's limits.
STARTUP_LIMIT = 15.0
SIGNAL_DEADLINE = 3.0
SIGNALS = [signal.SIGINT, signal.SIGTERM, signal.SIGHUP]


def watch_ends_on_a_signal_while_the_display_does_not_answer(lab):
    argv = [lab, "watch", "--seed", "8"]
    # At the start-up: a server that accepts and never answers, and a stopped Xvfb.
    for number in [None] + SIGNALS:
        with silent_x_server() as display:
            env = {k: v for k, v in os.environ.items() if k not in ("WAYLAND_DISPLAY",)}
            env["DISPLAY"] = display
            child = children.Child(argv, env)
            try:
                if number is not None:
                    check(child.wait_exit(0.3) is None, "ended at once: " + child.describe())
                ends_on_time(child, number, "a server that never answers")
            finally:
                child.close()
    for number in [None] + SIGNALS:
        with XServer() as x:
            os.kill(x.server.pid, signal.SIGSTOP)
            try:
                child = x.spawn(argv)
                if number is not None:
                    check(child.wait_exit(0.3) is None, "ended at once: " + child.describe())
                ends_on_time(child, number, "the X server stopped at the start-up")
            finally:
                os.kill(x.server.pid, signal.SIGCONT)
    # During the run: the X server stopped while the window shows the frames.
    for number in SIGNALS:
        with XServer() as x:
            viewer = started_lab(x, argv + ["--fps", "max"])
            viewer.wait_title(r".* frame [1-9][0-9]* .*", "running")
            os.kill(x.server.pid, signal.SIGSTOP)
            try:
                time.sleep(0.3)
                ends_on_time(viewer.child, number, "the X server stopped during the run")
            finally:
                os.kill(x.server.pid, signal.SIGCONT)


def watch_with_closed_standard_descriptors_keeps_them_off_the_display(lab):
    with XServer() as x:
        viewer = Lab.__new__(Lab)
        viewer.x, viewer.window, viewer.key_sent = x, None, None
        viewer.child = x.spawn([lab, "watch", "--seed", "3"],
                               setup=children._child_setup_without_standard_descriptors)
        viewer.wait_window()
        viewer.focus()
        targets = children.descriptor_targets(viewer.child.pid)
        check(targets == ["/dev/null"] * 3, f"descriptors 0, 1, 2 are open on {targets}")
        viewer.expect_end(viewer.press("q"), 0, b"", "the key q")


def watch_without_a_display_says_so(lab):
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    done = children.run([lab, "watch", "--seed", "1"], timeout=20, env=env)
    check(done.returncode == 1 and done.stdout == b"" and
          done.stderr == b"flyswarm-lab: no display to open a window on\n",
          f"without a display: status {done.returncode}, stdout {done.stdout!r}, "
          f"stderr {done.stderr!r}")


# The cases, as CTest names them (lab_e2e.NAME): a row each, run by tests/e2e/run.py.
GROUP = "lab_e2e"
CASES = [
    Case(the_programs_title_gives_the_lab_its_scenario),
    Case(watch_pauses_steps_paces_starts_again_and_quits),
    Case(watch_unpaced_escape_and_the_close_button),
    Case(watch_keys_tell_the_keys_save_the_picture_and_walk_the_pace_ladder),
    Case(watch_from_starts_paused_at_that_frame),
    Case(watch_shows_a_status_line_on_a_terminal_and_none_elsewhere),
    Case(watch_at_a_slow_pace_sleeps_between_frames),
    Case(watch_at_the_display_rate_shows_every_frame),
    Case(watch_ends_on_a_signal_while_the_display_does_not_answer),
    Case(watch_with_closed_standard_descriptors_keeps_them_off_the_display),
    Case(watch_without_a_display_says_so),
]
