#!/usr/bin/env python3
"""End-to-end tests of flyswarm: the real binary in a real (virtual) X server.

Every test starts its own Xvfb on a display number the server picks itself, runs the program
there, finds its window, reads it back by screenshots, talks to it with xdotool and signals,
and kills every process it started, whatever happens. Expected pictures come from
render_picture, which draws headless through the program's own graphics layer.

    e2e_test.py --binary build/flyswarm --render build/tests/e2e/render_picture [-k PART]

The last line printed is "N passed, M failed"; the status is 1 when anything failed.
"""

import argparse
import ctypes
import os
import re
import select
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time
import traceback

# ---------------------------------------------------------------------------------------------
# What the program shows

WIDTH, HEIGHT = 640, 480
PALETTE = [
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
]
COLOUR_OF_RGB = {rgb: index for index, rgb in enumerate(PALETTE)}
BLACK, GREEN, BROWN, LIGHT_GREY, DARK_GREY = 0, 2, 6, 7, 8

# The arena border is the outline (0, 0)-(500, 465); flies live strictly inside it.
ARENA_RIGHT, ARENA_BOTTOM = 500, 465


def in_interior(x, y):
    return 0 < x < ARENA_RIGHT and 0 < y < ARENA_BOTTOM


BORDER = ({(x, y) for x in range(ARENA_RIGHT + 1) for y in (0, ARENA_BOTTOM)}
          | {(x, y) for x in (0, ARENA_RIGHT) for y in range(ARENA_BOTTOM + 1)})

# A circle of radius 2 as the program draws it: twelve pixels, the centre left alone.
RING_OFFSETS = [(0, 2), (0, -2), (2, 0), (-2, 0), (1, 2), (-1, 2), (1, -2), (-1, -2),
                (2, 1), (2, -1), (-2, 1), (-2, -1)]


def ring(cx, cy):
    return {(cx + dx, cy + dy) for dx, dy in RING_OFFSETS
            if 0 <= cx + dx < WIDTH and 0 <= cy + dy < HEIGHT}


# The legend: seven lines at x = 505, 16 pixels apart from y = 8, each a fixed label and the
# value; the label bytes are code page 866, one 8 x 8 cell each.
LEGEND_X, LEGEND_TOP, LEGEND_STEP = 505, 8, 16
LEGEND_LEFT_EDGE = 502  # nothing of the arena or its circles reaches this column
PAIR, WHOLE, TENTHS = r"(0|[1-9][0-9]*),(0|[1-9][0-9]*)", r"(0|[1-9][0-9]*)", r"(0\.[1-9])"
LEGEND = [  # label, colour, value, the scenario values it shows
    ("Мухи: ", LIGHT_GREY, PAIR, ("BEGINX", "BEGINY")),
    ("Говно: ", BROWN, PAIR, ("SHITX", "SHITY")),
    ("Мухоед: ", GREEN, PAIR, ("ENEMYX", "ENEMYY")),
    ("Кол-во мух: ", LIGHT_GREY, WHOLE, ("PIXNUMBER",)),
    ("Запах говна:", LIGHT_GREY, WHOLE, ("SENS",)),
    ("Голод мух: ", LIGHT_GREY, TENTHS, ("HUNGRY",)),
    ("Страх мух: ", LIGHT_GREY, TENTHS, ("FEAR",)),
]
SCENARIO_ORDER = ["BEGINX", "BEGINY", "SHITX", "SHITY", "ENEMYX", "ENEMYY", "PIXNUMBER", "SENS",
                  "HUNGRY", "FEAR"]
# What a random scenario can hold.
SCENARIO_RANGES = {"BEGINX": (1, 498), "BEGINY": (1, 463), "SHITX": (1, 498), "SHITY": (1, 463),
                   "ENEMYX": (1, 498), "ENEMYY": (1, 463), "PIXNUMBER": (1, 499),
                   "SENS": (1, 999)}
VALUE_CHARACTERS = "0123456789,."

NO_DISPLAY_LINE = b"BGI Error: Graphics not initialized (use InitGraph)\n"
BREAK_LINE = b"^C\n"

# The screen the tests run on, and the window the program must open on it.
SCREEN_SIZE = (1920, 1080)
WINDOW_SIZE = (1280, 960)

CONVERT = "/usr/bin/convert"
POLL = 0.02
# The status CTest counts as a skip (SKIP_RETURN_CODE in e2e.cmake).
SKIPPED = 77


class Failure(Exception):
    """A test's verdict that the program misbehaved (or a tool it relies on is missing)."""


def check(condition, message):
    """message: the text, or a function that makes it (called only on failure)."""
    if not condition:
        raise Failure(message() if callable(message) else message)


# ---------------------------------------------------------------------------------------------
# Processes: every child dies with the test, and none inherits an ignored SIGINT or SIGTERM.

_LIBC = ctypes.CDLL(None, use_errno=True)
_PR_SET_PDEATHSIG = 1


def _child_setup():
    _LIBC.prctl(_PR_SET_PDEATHSIG, signal.SIGKILL, 0, 0, 0)
    signal.pthread_sigmask(signal.SIG_UNBLOCK, {signal.SIGINT, signal.SIGTERM})
    signal.signal(signal.SIGINT, signal.SIG_DFL)
    signal.signal(signal.SIGTERM, signal.SIG_DFL)


class Child:
    """A started process with its output in files, and a descriptor that shows its exit."""

    def __init__(self, argv, env, pass_fds=()):
        self.argv = argv
        self.out = tempfile.TemporaryFile()
        self.err = tempfile.TemporaryFile()
        try:
            self.proc = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL, stdout=self.out,
                                         stderr=self.err, pass_fds=pass_fds,
                                         preexec_fn=_child_setup, start_new_session=True)
        except OSError as error:
            raise Failure(f"cannot start {argv[0]}: {error}") from error
        self.pid = self.proc.pid
        self.started = time.monotonic()
        self.exited_at = None
        self.pidfd = os.pidfd_open(self.pid)

    def running(self):
        return self.proc.poll() is None

    def wait_exit(self, timeout):
        """The exit status once the process has ended, within the timeout, else None."""
        if self.proc.returncode is None:
            readable, _, _ = select.select([self.pidfd], [], [], max(timeout, 0))
            if not readable:
                return None
            self.exited_at = time.monotonic()
            self.proc.wait()
        return self.proc.returncode

    def stdout(self):
        self.out.seek(0)
        return self.out.read()

    def stderr(self):
        self.err.seek(0)
        return self.err.read()

    def describe(self):
        status = self.proc.poll()
        text = f"{os.path.basename(self.argv[0])} (pid {self.pid}): "
        text += "still running" if status is None else f"exit status {status}"
        text += f", stdout {self.stdout()!r}"
        err = self.stderr().decode(errors="replace").strip()
        if err:
            text += "\n    stderr: " + err[-1500:].replace("\n", "\n    stderr: ")
        return text

    def kill(self):
        if self.proc.poll() is None:
            try:
                self.proc.kill()
            except ProcessLookupError:
                pass
            self.proc.wait(5)

    def close(self):
        self.kill()
        os.close(self.pidfd)
        self.out.close()
        self.err.close()


class XServer:
    """A private Xvfb: it picks a free display and writes its number when it is ready."""

    def __init__(self, start_timeout=10.0):
        self.children = []
        read_end, write_end = os.pipe()
        try:
            self.server = self._spawn(
                ["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                 f"{SCREEN_SIZE[0]}x{SCREEN_SIZE[1]}x24", "-nolisten", "tcp", "-noreset"],
                os.environ.copy(), pass_fds=(write_end,))
        finally:
            os.close(write_end)
        try:
            number = self._read_display_number(read_end, start_timeout)
        finally:
            os.close(read_end)
        self.number = number
        self.env = {k: v for k, v in os.environ.items()
                    if k not in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "XAUTHORITY")}
        self.env["DISPLAY"] = f":{number}"

    def _read_display_number(self, fd, timeout):
        deadline = time.monotonic() + timeout
        data = b""
        while not data.endswith(b"\n"):
            left = deadline - time.monotonic()
            readable, _, _ = select.select([fd], [], [], max(left, 0))
            if not readable:
                self.close()
                raise Failure(f"Xvfb gave no display number within {timeout} s: "
                              + self.server.describe())
            chunk = os.read(fd, 64)
            if not chunk:
                raise Failure("Xvfb ended before it was ready: " + self.server.describe())
            data += chunk
        check(data.strip().isdigit(), f"Xvfb wrote {data!r} for its display number")
        return int(data)

    def _spawn(self, argv, env, pass_fds=()):
        child = Child(argv, env, pass_fds)
        self.children.append(child)
        return child

    def spawn(self, argv):
        return self._spawn(argv, self.env)

    def run(self, argv, timeout=10.0, input_bytes=None):
        """Runs a tool on this display to its end; its standard output."""
        try:
            done = subprocess.run(argv, env=self.env, input=input_bytes, capture_output=True,
                                  timeout=timeout, preexec_fn=_child_setup)
        except FileNotFoundError as error:
            raise Failure(f"{argv[0]} is not installed: {error}") from error
        except subprocess.TimeoutExpired as error:
            raise Failure(f"{' '.join(argv)} did not finish within {timeout} s") from error
        check(done.returncode == 0, f"{' '.join(argv)} failed with status {done.returncode}: "
              + done.stderr.decode(errors="replace").strip())
        return done.stdout

    def close(self):
        for child in reversed(self.children):
            child.close()
        self.children = []

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


# ---------------------------------------------------------------------------------------------
# A few X requests spoken directly over the server's socket: enough to read a window's geometry
# and properties and to send the close request a window manager would send. No window manager
# runs under Xvfb, and this xdotool has no command that sends WM_DELETE_WINDOW.

class XError(Exception):
    def __init__(self, code):
        super().__init__(f"X error {code}")
        self.code = code


class XConnection:
    def __init__(self, display_number, timeout=5.0):
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.settimeout(timeout)
        self.sock.connect(f"/tmp/.X11-unix/X{display_number}")
        self.sock.sendall(struct.pack("<BxHHHHxx", 0x6C, 11, 0, 0, 0))  # little-endian, no auth
        head = self._receive(8)
        body = self._receive(struct.unpack_from("<H", head, 6)[0] * 4)
        check(head[0] == 1, f"the X server refused the connection: {body[:head[1]]!r}")
        self.min_keycode, self.max_keycode = body[26], body[27]
        self.sequence = 0

    def _receive(self, size):
        data = b""
        while len(data) < size:
            chunk = self.sock.recv(size - len(data))
            check(chunk, "the X server closed the connection")
            data += chunk
        return data

    def _send(self, request):
        self.sock.sendall(request)
        self.sequence = (self.sequence + 1) & 0xFFFF
        return self.sequence

    def _reply(self, sequence):
        while True:
            packet = self._receive(32)
            kind = packet[0] & 0x7F
            packet_sequence = struct.unpack_from("<H", packet, 2)[0]
            if kind == 0:
                if packet_sequence == sequence:
                    raise XError(packet[1])
                continue
            if kind == 1:
                extra = self._receive(struct.unpack_from("<I", packet, 4)[0] * 4)
                if packet_sequence == sequence:
                    return packet + extra
                continue
            # An event: none is selected, so none is expected; skip it.

    def request(self, data):
        return self._reply(self._send(data))

    def sync(self):
        """A round trip: everything sent before has been handled, and raised no error."""
        reply_to = self._send(struct.pack("<BxH", 43, 1))  # GetInputFocus
        # An error for an earlier request arrives before this reply.
        while True:
            packet = self._receive(32)
            packet_sequence = struct.unpack_from("<H", packet, 2)[0]
            if packet[0] == 0 and packet_sequence != reply_to:
                raise XError(packet[1])
            if packet[0] == 1:
                self._receive(struct.unpack_from("<I", packet, 4)[0] * 4)
                if packet_sequence == reply_to:
                    return

    def intern_atom(self, name):
        raw = name.encode()
        pad = (-len(raw)) % 4
        reply = self.request(struct.pack("<BBHHxx", 16, 0, 2 + (len(raw) + pad) // 4, len(raw))
                             + raw + b"\0" * pad)
        return struct.unpack_from("<I", reply, 8)[0]

    def get_property(self, window, name):
        """(type atom, format, value bytes) of a window property; type 0 when it is unset."""
        reply = self.request(struct.pack("<BBHIIIII", 20, 0, 6, window, self.intern_atom(name),
                                         0, 0, 1024))
        fmt = reply[1]
        kind, _after, length = struct.unpack_from("<III", reply, 8)
        return kind, fmt, reply[32:32 + length * max(fmt // 8, 1)]

    def atoms(self, window, name):
        kind, fmt, value = self.get_property(window, name)
        if kind == 0 or fmt != 32:
            return []
        return list(struct.unpack(f"<{len(value) // 4}I", value))

    def geometry(self, window):
        """(width, height) of the window, or None when it does not exist."""
        try:
            reply = self.request(struct.pack("<BxHI", 14, 2, window))  # GetGeometry
        except XError:
            return None
        return struct.unpack_from("<HH", reply, 16)

    def send_delete_window(self, window):
        """The client message a window manager sends when the user closes a window."""
        protocols = self.intern_atom("WM_PROTOCOLS")
        delete = self.intern_atom("WM_DELETE_WINDOW")
        event = struct.pack("<BBHII5I", 33, 32, 0, window, protocols, delete, 0, 0, 0, 0)
        # No event mask: the event goes to the client that created the window.
        self._send(struct.pack("<BBHII", 25, 0, 11, window, 0) + event)  # SendEvent
        self.sync()

    def keycode(self, keysym):
        """The first key code whose unshifted symbol is keysym."""
        count = self.max_keycode - self.min_keycode + 1
        reply = self.request(struct.pack("<BxHBBxx", 101, 2, self.min_keycode, count))
        per_code = reply[1]
        symbols = struct.unpack_from(f"<{count * per_code}I", reply, 32)
        for i in range(count):
            if symbols[i * per_code] == keysym:
                return self.min_keycode + i
        raise Failure(f"no key gives keysym {keysym:#x}")

    def keysym(self, keycode):
        """The unshifted symbol of a key code."""
        reply = self.request(struct.pack("<BxHBBxx", 101, 2, keycode, 1))
        return struct.unpack_from("<I", reply, 32)[0]

    def fake_key(self, keycode, press):
        """A key press or release through the XTEST extension, as xdotool sends it."""
        name = b"XTEST"
        reply = self.request(struct.pack("<BxHHxx", 98, 2 + (len(name) + 3) // 4, len(name))
                             + name + b"\0" * ((-len(name)) % 4))  # QueryExtension
        check(reply[8], "the X server has no XTEST extension")
        self._send(struct.pack("<BBHBBxxII8xHH7xB", reply[9], 2, 9, 2 if press else 3, keycode,
                               0, 0, 0, 0, 0))  # FakeInput
        self.sync()

    def close(self):
        self.sock.close()


# ---------------------------------------------------------------------------------------------
# Screenshots and pictures

class Image:
    def __init__(self, width, height, rgb):
        self.width, self.height, self.rgb = width, height, rgb

    def save(self, name):
        path = os.path.join(tempfile.gettempdir(), f"flyswarm-e2e-{name}-{os.getpid()}.ppm")
        with open(path, "wb") as out:
            out.write(b"P6\n%d %d\n255\n" % (self.width, self.height) + self.rgb)
        return path


def parse_netpbm(data, magic):
    """(width, height, maxval, pixel bytes) of a binary PGM or PPM."""
    fields, pos = [], 0
    while len(fields) < 4:
        while pos < len(data) and data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            while pos < len(data) and data[pos:pos + 1] != b"\n":
                pos += 1
            continue
        start = pos
        while pos < len(data) and not data[pos:pos + 1].isspace():
            pos += 1
        check(pos > start, "truncated picture header")
        fields.append(data[start:pos])
    check(fields[0] == magic, f"expected a {magic.decode()} picture, got {fields[0]!r}")
    width, height, maxval = (int(f) for f in fields[1:])
    return width, height, maxval, data[pos + 1:]


def screenshot(x, window):
    dump = x.run(["xwd", "-silent", "-id", str(window)])
    ppm = x.run([CONVERT, "xwd:-", "ppm:-"], input_bytes=dump)
    width, height, maxval, pixels = parse_netpbm(ppm, b"P6")
    check(maxval == 255 and len(pixels) >= width * height * 3,
          f"unexpected screenshot format: {width}x{height}, maxval {maxval}")
    return Image(width, height, pixels[:width * height * 3])


def picture_in(image, left, top, scale):
    """The 640 x 480 colour indices shown at (left, top) at an integer scale: every scale x scale
    block must be one colour of the palette."""
    width, rgb = image.width, image.rgb
    check(left + WIDTH * scale <= image.width and top + HEIGHT * scale <= image.height,
          f"a {image.width}x{image.height} window cannot hold the picture at scale {scale}")
    row_bytes = WIDTH * scale * 3
    step = 3 * scale
    colours = bytearray(WIDTH * HEIGHT)
    for y in range(HEIGHT):
        start = ((top + y * scale) * width + left) * 3
        row = rgb[start:start + row_bytes]
        for dy in range(1, scale):
            other_start = start + dy * width * 3
            other = rgb[other_start:other_start + row_bytes]
            if other != row:
                column = next(i for i in range(row_bytes) if row[i] != other[i]) // step
                raise Failure(f"picture pixel ({column}, {y}) is not one colour: window rows "
                              f"{top + y * scale} and {top + y * scale + dy} differ there")
        channels = [row[c::step] for c in range(3)]
        for dx in range(1, scale):
            for c in range(3):
                if row[3 * dx + c::step] != channels[c]:
                    column = next(i for i, (a, b) in enumerate(zip(row[3 * dx + c::step],
                                                                  channels[c])) if a != b)
                    raise Failure(f"picture pixel ({column}, {y}) is not one colour: window "
                                  f"columns {left + column * scale} and "
                                  f"{left + column * scale + dx} differ")
        base = y * WIDTH
        for column, (r, g, b) in enumerate(zip(*channels)):
            colour = COLOUR_OF_RGB.get((r << 16) | (g << 8) | b)
            if colour is None:
                raise Failure(f"picture pixel ({column}, {y}) is #{r:02X}{g:02X}{b:02X}, "
                              "not a colour of the palette")
            colours[base + column] = colour
    return bytes(colours)


# Points of the arena border far enough apart that the two circles never cover all of them.
BORDER_PROBES = [(0, 0), (ARENA_RIGHT // 2, 0), (ARENA_RIGHT, ARENA_BOTTOM)]


def shows_picture(image, left, top, scale):
    """True when the window shows the arena border with the picture at (left, top)."""
    for x, y in BORDER_PROBES:
        wx, wy = left + x * scale, top + y * scale
        if wx < image.width and wy < image.height:
            at = (wy * image.width + wx) * 3
            if image.rgb[at:at + 3] == b"\x55\x55\x55":
                return True
    return False


def region_is_black(image, left, top, right, bottom):
    """True when the window rectangle [left, right) x [top, bottom) is all black."""
    for y in range(top, bottom):
        start = (y * image.width + left) * 3
        if any(image.rgb[start:start + (right - left) * 3]):
            return False
    return True


class Renderer:
    def __init__(self, path):
        self.path = path
        self._glyphs = None

    def _picture(self, args):
        try:
            done = subprocess.run([self.path] + args, capture_output=True, timeout=20)
        except OSError as error:
            raise Failure(f"cannot run {self.path}: {error}") from error
        check(done.returncode == 0, f"render_picture {args[0]} failed: "
              + done.stderr.decode(errors="replace"))
        width, height, maxval, pixels = parse_netpbm(done.stdout, b"P5")
        check((width, height, maxval) == (WIDTH, HEIGHT, 15) and len(pixels) == WIDTH * HEIGHT,
              f"render_picture wrote a {width}x{height} picture, maxval {maxval}")
        return pixels

    def setup(self, scenario):
        return self._picture(["setup"] + [str(scenario[name]) for name in SCENARIO_ORDER])

    def text(self, lines):
        """lines: (colour, x, y, bytes) each."""
        args = [os.fsencode("text")]
        for colour, x, y, text in lines:
            args += [b"%d" % colour, b"%d" % x, b"%d" % y, text]
        return self._picture(args)

    def glyphs(self):
        """The 8 x 8 cell of each character a legend value is made of, as its lit pixels."""
        if self._glyphs is None:
            picture = self.text([(15, 0, 0, VALUE_CHARACTERS.encode())])
            self._glyphs = {}
            for i, character in enumerate(VALUE_CHARACTERS):
                cell = lit_cell(picture, 8 * i, 0)
                check(cell not in self._glyphs and any(cell),
                      f"the glyph of {character!r} is blank or the same as another's")
                self._glyphs[cell] = character
        return self._glyphs


def lit_cell(picture, x, y):
    return tuple(tuple(picture[(y + row) * WIDTH + x + column] != 0 for column in range(8))
                 for row in range(8))


def read_scenario(picture, renderer):
    """The ten scenario values, read from the legend's value cells."""
    glyphs = renderer.glyphs()
    scenario = {}
    for line, (label, _colour, pattern, names) in enumerate(LEGEND):
        y = LEGEND_TOP + line * LEGEND_STEP
        x = LEGEND_X + 8 * len(label.encode("cp866"))
        text = ""
        while x + 8 <= WIDTH:
            cell = lit_cell(picture, x, y)
            if not any(any(row) for row in cell):
                break
            character = glyphs.get(cell)
            if character is None:
                art = "\n".join("    " + "".join("#" if lit else "." for lit in row)
                                for row in cell)
                raise Failure(f"legend line {line + 1}: the cell at ({x}, {y}) after "
                              f"{text!r} is no digit, comma or point:\n{art}")
            text += character
            x += 8
        match = re.fullmatch(pattern, text)
        check(match, f"legend line {line + 1} shows the value {text!r}")
        for name, value in zip(names, match.groups()):
            scenario[name] = value if name in ("HUNGRY", "FEAR") else int(value)
    for name, (low, high) in SCENARIO_RANGES.items():
        check(low <= scenario[name] <= high,
              f"the legend shows {name} = {scenario[name]}, outside {low} ... {high}")
    return scenario


def legend_lines(scenario):
    """The legend as this test expects it: (colour, x, y, bytes) for each line."""
    lines = []
    for line, (label, colour, _pattern, names) in enumerate(LEGEND):
        value = ",".join(str(scenario[name]) for name in names)
        lines.append((colour, LEGEND_X, LEGEND_TOP + line * LEGEND_STEP,
                      label.encode("cp866") + value.encode()))
    return lines


class Expectation:
    """Everything a screenshot of the running program must show for one scenario."""

    def __init__(self, scenario, renderer):
        self.scenario = scenario
        self.dung = ring(scenario["SHITX"], scenario["SHITY"])
        self.eater = ring(scenario["ENEMYX"], scenario["ENEMYY"])
        # The still picture, with the dung circle drawn again over it as after every frame.
        still = bytearray(renderer.setup(scenario))
        for x, y in self.dung:
            still[y * WIDTH + x] = BROWN
        self.still = bytes(still)
        self.legend = renderer.text(legend_lines(scenario))

    def problems(self, picture):
        """What is wrong with a picture, at most a few of each kind; and its fly pixels."""
        problems, flies = [], 0

        def report(kind, text):
            same = [p for p in problems if p.startswith(kind)]
            if len(same) < 5:
                problems.append(f"{kind}: {text}")

        for x, y in sorted(self.dung):
            if picture[y * WIDTH + x] != BROWN:
                report("dung circle", f"({x}, {y}) has colour {picture[y * WIDTH + x]}")
        for x, y in sorted(BORDER - self.dung - self.eater):
            if picture[y * WIDTH + x] != DARK_GREY:
                report("arena border", f"({x}, {y}) has colour {picture[y * WIDTH + x]}")
        for y in range(HEIGHT):
            for x in range(WIDTH):
                got = picture[y * WIDTH + x]
                if x >= LEGEND_LEFT_EDGE and got != self.legend[y * WIDTH + x]:
                    report("legend", f"({x}, {y}) has colour {got}, "
                                     f"expected {self.legend[y * WIDTH + x]}")
                if not in_interior(x, y):
                    if got != self.still[y * WIDTH + x]:
                        report("outside the arena", f"({x}, {y}) has colour {got}, expected "
                                                    f"{self.still[y * WIDTH + x]}")
                    continue
                if (x, y) in self.dung:
                    continue
                # Flies fly over the fly-eater circle, and leave black where they were.
                if got not in (BLACK, LIGHT_GREY) and not (got == GREEN and (x, y) in self.eater):
                    report("inside the arena", f"({x}, {y}) has colour {got}")
                if got == LIGHT_GREY:
                    flies += 1
        return problems, flies


# ---------------------------------------------------------------------------------------------
# The program under test

class Flyswarm:
    def __init__(self, x, binary):
        self.x = x
        self.child = x.spawn([binary])
        self.window = None
        self.key_sent = None  # how long the last xdotool key ran

    def wait_window(self, timeout=5.0):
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

    def shown_picture(self, timeout=5.0):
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

    def expect_end(self, since, status, stdout, what, timeout=3.0):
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
                deadline = time.monotonic() + 2.0
                while connection.geometry(self.window) is not None:
                    check(time.monotonic() < deadline,
                          f"the window is still there 2 s after the program ended ({what})")
                    time.sleep(POLL)
            finally:
                connection.close()
        return latency


def started_program(x, binary):
    program = Flyswarm(x, binary)
    program.wait_window()
    program.focus()
    return program


# ---------------------------------------------------------------------------------------------
# The tests

TESTS = []


def test(function):
    TESTS.append(function)
    return function


@test
def window_appears_at_twice_the_picture_size(binary, renderer):
    with XServer() as x:
        program = Flyswarm(x, binary)
        seconds = program.wait_window()
        print(f"    window visible {seconds * 1000:.0f} ms after start")
        check(seconds < 3.0, f"the window took {seconds:.2f} s to appear")
        connection = XConnection(x.number)
        try:
            size = connection.geometry(program.window)
            _, _, title = connection.get_property(program.window, "WM_NAME")
        finally:
            connection.close()
        check(size == WINDOW_SIZE, f"the window is {size}, expected {WINDOW_SIZE} on a "
                                   f"{SCREEN_SIZE} screen")
        check(re.fullmatch(rb"flyswarm \xe2\x80\x94 seed (0|[1-9][0-9]{0,19})", title) is not None,
              f"the window is titled {title!r}, expected the seed of the run")
        program.focus()
        program.expect_end(program.press("a"), 0, b"", "the key a")


MIN_SHOTS = 5


@test
def screenshot_shows_the_scenario_and_the_swarm(binary, renderer):
    with XServer() as x:
        program = started_program(x, binary)
        image = program.shown_picture()
        picture = picture_in(image, 0, 0, 2)
        scenario = read_scenario(picture, renderer)
        print("    scenario read from the legend: "
              + " ".join(f"{name}={scenario[name]}" for name in SCENARIO_ORDER))
        expectation = Expectation(scenario, renderer)
        # Screenshots over about a second must all be right; among them flies must show, and
        # the picture must change from one to another.
        seen_flies, changed, shots = 0, False, 0
        previous = None
        deadline = time.monotonic() + 3.0
        while True:
            shots += 1
            problems, flies = expectation.problems(picture)
            check(not problems, lambda: f"screenshot {shots} (saved: {image.save('picture')}):"
                                        + "\n    " + "\n    ".join(problems))
            seen_flies = max(seen_flies, flies)
            changed = changed or (previous is not None and previous != picture)
            if shots >= MIN_SHOTS and seen_flies and changed:
                break
            check(time.monotonic() < deadline,
                  f"in {shots} screenshots: {seen_flies} fly pixels at most, "
                  f"{'a' if changed else 'no'} change between screenshots")
            previous = picture
            time.sleep(0.2)
            image = program.shown_picture()
            picture = picture_in(image, 0, 0, 2)
        print(f"    {shots} screenshots checked, up to {seen_flies} fly pixels")
        program.expect_end(program.press("a"), 0, b"", "the key a")


# Keys that are no keystroke when pressed alone.
MODIFIERS_ALONE = ["Shift_L", "Shift_R", "Control_L", "Control_R", "Alt_L", "Alt_R", "Super_L",
                   "Super_R", "ISO_Level3_Shift", "Caps_Lock", "Num_Lock", "Scroll_Lock"]
# The right Alt key of a PC keyboard, which is AltGr in a layout that has one.
RIGHT_ALT_KEYCODE = 108
ISO_LEVEL3_SHIFT = 0xFE03


@test
def modifier_and_lock_keys_alone_do_not_end_the_run(binary, renderer):
    with XServer() as x:
        program = started_program(x, binary)
        for key in MODIFIERS_ALONE:
            program.press(key)
            program.still_running(0.15, f"{key} alone")
        program.still_running(0.5, "the modifier and lock keys")
        # The ending key goes straight through XTEST, so that the time to the exit is the
        # program's alone and not xdotool's start-up and key delays.
        connection = XConnection(x.number)
        try:
            a = connection.keycode(ord("a"))
            since = time.monotonic()
            connection.fake_key(a, True)
            connection.fake_key(a, False)
        finally:
            connection.close()
        latency = program.expect_end(since, 0, b"", "the key a")
        print(f"    key-to-exit latency: {latency * 1000:.1f} ms (a sent through XTEST, after "
              f"{len(MODIFIERS_ALONE)} keys pressed alone)")


@test
def altgr_alone_does_not_end_the_run(binary, renderer):
    with XServer() as x:
        # A layout with AltGr: the right Alt key gives ISO_Level3_Shift. The program reads the
        # keymap when it starts.
        x.run(["setxkbmap", "-layout", "de"])
        connection = XConnection(x.number)
        try:
            symbol = connection.keysym(RIGHT_ALT_KEYCODE)
        finally:
            connection.close()
        check(symbol == ISO_LEVEL3_SHIFT, f"the right Alt key gives keysym {symbol:#x}, not AltGr")
        program = started_program(x, binary)
        program.press(str(RIGHT_ALT_KEYCODE))  # xdotool takes a number as a key code
        program.still_running(0.5, "AltGr alone")
        latency = program.expect_end(program.press("y"), 0, b"", "the key y")
        print(f"    key-to-exit latency: {latency * 1000:.1f} ms (y, German layout)")


# Keys that end the run, as xdotool commands, with the status and standard output they must
# give. A chord of xdotool's always holds the left Ctrl; the right one alone is pressed by key
# code (which xdotool sends as it is), "<name>" standing for the code of the key named.
ENDING_KEYS = [
    (["key", "a"], 0, b""),
    (["key", "Escape"], 0, b""),
    (["key", "Return"], 0, b""),
    (["key", "space"], 0, b""),
    (["key", "F1"], 0, b""),
    (["key", "Left"], 0, b""),
    (["key", "KP_5"], 0, b""),
    (["key", "shift+a"], 0, b""),
    (["key", "ctrl+a"], 0, b""),
    (["key", "Pause"], 0, b""),
    (["key", "ctrl+Pause"], 255, BREAK_LINE),
    (["keydown", "<Control_R>", "key", "<Pause>", "keyup", "<Control_R>"], 255, BREAK_LINE),
]
KEYSYMS = {"Control_R": 0xFFE4, "Pause": 0xFF13}


def with_keycodes(x, command):
    if not any(word.startswith("<") for word in command):
        return command
    connection = XConnection(x.number)
    try:
        return [str(connection.keycode(KEYSYMS[word[1:-1]])) if word.startswith("<") else word
                for word in command]
    finally:
        connection.close()


@test
def a_key_ends_the_run_and_ctrl_pause_breaks_it(binary, renderer):
    with XServer() as x:
        latencies = []
        for command, status, stdout in ENDING_KEYS:
            command = with_keycodes(x, command)
            what = " ".join(command)
            program = started_program(x, binary)
            latency = program.expect_end(program.press(command), status, stdout, what)
            latencies.append(latency)
            print(f"    {what:24} status {status:3}  key-to-exit {latency * 1000:5.1f} ms"
                  f"  (xdotool ran {program.key_sent * 1000:4.1f} ms of it)")
        print(f"    key-to-exit latency: min {min(latencies) * 1000:.1f} ms, "
              f"max {max(latencies) * 1000:.1f} ms over {len(latencies)} runs")


@test
def closing_the_window_ends_the_run(binary, renderer):
    with XServer() as x:
        program = started_program(x, binary)
        connection = XConnection(x.number)
        try:
            protocols = connection.atoms(program.window, "WM_PROTOCOLS")
            delete = connection.intern_atom("WM_DELETE_WINDOW")
            check(delete in protocols, "the window does not take WM_DELETE_WINDOW "
                                       f"(WM_PROTOCOLS holds atoms {protocols})")
            program.still_running(0.2, "start")
            since = time.monotonic()
            connection.send_delete_window(program.window)
        finally:
            connection.close()
        latency = program.expect_end(since, 0, b"", "WM_DELETE_WINDOW")
        print(f"    close-to-exit latency: {latency * 1000:.1f} ms")


SIGNALS = [(signal.SIGINT, 255, BREAK_LINE), (signal.SIGTERM, 0, b"")]


@test
def sigint_breaks_and_sigterm_ends_the_run(binary, renderer):
    with XServer() as x:
        for number, status, stdout in SIGNALS:
            program = started_program(x, binary)
            program.still_running(0.2, "start")
            since = time.monotonic()
            os.kill(program.child.pid, number)
            got = program.child.wait_exit(3.0)
            check(got != -number, f"{number.name} killed the program instead of being handled")
            latency = program.expect_end(since, status, stdout, number.name)
            print(f"    {number.name}: status {status}, exit {latency * 1000:.1f} ms after it")


@test
def without_a_display_one_line_and_status_1(binary, renderer):
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR", "SDL_VIDEODRIVER")}
    child = Child([binary], env)
    try:
        status = child.wait_exit(2.0)
        check(status is not None, "the program is still running 2 s after start without a display")
        seconds = child.exited_at - child.started
        check(status == 1 and child.stdout() == NO_DISPLAY_LINE,
              "expected status 1 and the one error line, got " + child.describe())
        print(f"    ended in {seconds * 1000:.0f} ms")
    finally:
        child.close()


# Window sizes set from outside, and where the picture must then be: the largest whole scale
# that fits, centred, the rest black.
RESIZES = [(1000, 700, 1), (1500, 1000, 2), (640, 480, 1), (1920, 1080, 2)]


@test
def a_resized_window_letterboxes_the_picture(binary, renderer):
    with XServer() as x:
        program = started_program(x, binary)
        expectation = Expectation(read_scenario(picture_in(program.shown_picture(), 0, 0, 2),
                                                renderer), renderer)
        # A screenshot holds only what is on the screen: the window goes to its top left corner
        # first, so that every size below is seen whole.
        x.run(["xdotool", "windowmove", "--sync", str(program.window), "0", "0"])
        for width, height, scale in RESIZES:
            left, top = (width - WIDTH * scale) // 2, (height - HEIGHT * scale) // 2
            x.run(["xdotool", "windowsize", str(program.window), str(width), str(height)])
            deadline = time.monotonic() + 3.0
            while True:
                image = program.screenshot()
                if ((image.width, image.height) == (width, height)
                        and shows_picture(image, left, top, scale)):
                    break
                check(time.monotonic() < deadline,
                      lambda: f"at {width}x{height} the picture did not show at ({left}, {top}) "
                              f"within 3 s (saved: {image.save('resize')})")
                time.sleep(0.05)
            def saved():
                return f"(saved: {image.save('resize')})"
            right, bottom = left + WIDTH * scale, top + HEIGHT * scale
            for box in [(0, 0, width, top), (0, bottom, width, height), (0, top, left, bottom),
                        (right, top, width, bottom)]:
                check(region_is_black(image, *box),
                      lambda: f"at {width}x{height} the letterbox {box} is not black {saved()}")
            problems, _ = expectation.problems(picture_in(image, left, top, scale))
            check(not problems, lambda: f"at {width}x{height} {saved()}:\n    "
                                        + "\n    ".join(problems))
            print(f"    {width}x{height}: scale {scale} at ({left}, {top})")
        program.expect_end(program.press("a"), 0, b"", "the key a")


# ---------------------------------------------------------------------------------------------

def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--binary", required=True, help="the flyswarm program")
    parser.add_argument("--render", required=True, help="the render_picture tool")
    parser.add_argument("-k", dest="select", default="", help="run only tests whose name has this")
    args = parser.parse_args()
    binary, render = os.path.abspath(args.binary), os.path.abspath(args.render)
    for path in (binary, render):
        if not os.access(path, os.X_OK):
            print(f"not an executable file: {path}")
            print("0 passed, 1 failed")
            return 1

    # A packager's build may lack the X tools: skipped there, with the reason. CI has them all,
    # so there a missing tool is a failure.
    missing = [tool for tool in ("Xvfb", "xdotool", "xwd") if shutil.which(tool) is None]
    missing += [] if os.access(CONVERT, os.X_OK) else [CONVERT]
    if missing:
        print(f"missing {', '.join(missing)} (scripts/setup.sh test installs them)")
        if not os.environ.get("CI"):
            print("skipped: the end-to-end tests need these tools")
            return SKIPPED
        print("0 passed, 1 failed")
        return 1

    # Ended from outside: the tests' cleanup still runs.
    def stop(number, _frame):
        raise SystemExit(f"stopped by signal {number}")
    signal.signal(signal.SIGTERM, stop)

    renderer = Renderer(render)
    passed = failed = 0
    for function in TESTS:
        if args.select not in function.__name__:
            continue
        print(f"{function.__name__}", flush=True)
        started = time.monotonic()
        try:
            function(binary, renderer)
        except Failure as failure:
            failed += 1
            print(f"FAIL {function.__name__} ({time.monotonic() - started:.1f} s): {failure}")
        except Exception:  # a fault of the test itself still counts, with its trace
            failed += 1
            print(f"FAIL {function.__name__} ({time.monotonic() - started:.1f} s):")
            traceback.print_exc(file=sys.stdout)
        else:
            passed += 1
            print(f"PASS {function.__name__} ({time.monotonic() - started:.1f} s)")
        sys.stdout.flush()
    print(f"{passed} passed, {failed} failed")
    return 0 if failed == 0 and passed > 0 else 1


if __name__ == "__main__":
    sys.exit(main())
