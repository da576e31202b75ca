# SPDX-License-Identifier: MIT
"""End-to-end tests of flyswarm: the real binary in a real (virtual) X server.

Every test starts its own Xvfb on a display number the server picks itself, runs the program
there, finds its window, reads it back by screenshots, talks to it with xdotool and signals,
and kills every process it started, whatever happens. Expected pictures come from
render_picture, which draws headless through the program's own graphics layer.
"""

import contextlib
import gzip
import os
import re
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
# pylint: disable=wrong-import-position
from harness.children import (DEADLINE, POLL, Child, Failure, _child_setup,  # noqa: E402
                              _child_setup_without_standard_descriptors, check,
                              descriptor_targets, exit_latency, without_display_env)
from harness.picture import (ARENA_BOTTOM, BLACK, BROWN, DARK_GREY, GREEN, HEIGHT,  # noqa: E402
                             LEGEND_LEFT_EDGE, LIGHT_GREY, SCENARIO_ORDER, SCREEN_SIZE, WIDTH,
                             WINDOW_SIZE)
from harness.program import (BREAK_LINE, NO_DISPLAY_LINE, Flyswarm,  # noqa: E402
                             counting_presents, present_times, started_program)
from harness.runner import Case  # noqa: E402
from harness.scenario import Expectation, legend_lines, read_scenario  # noqa: E402
from harness.screen import (CONVERT, Image, NearestColour, find_picture,  # noqa: E402
                            parse_netpbm, picture_at_some_scale, picture_in, region_is_black,
                            screenshot, shows_picture)
from harness.xclient import XConnection  # noqa: E402
from harness.xserver import XServer  # noqa: E402

# ---------------------------------------------------------------------------------------------
# The tests



def window_appears_at_twice_the_picture_size(binary, renderer):
    with XServer() as x:
        program = Flyswarm(x, binary)
        seconds = program.wait_window()
        print(f"    window visible {seconds * 1000:.0f} ms after start")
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


def screenshot_shows_the_scenario_and_the_swarm(binary, renderer):
    with XServer() as x:
        program = started_program(x, binary)
        image = program.shown_picture()
        picture = picture_in(image, 0, 0, 2)
        scenario = read_scenario(picture, renderer)
        print("    scenario read from the legend: "
              + " ".join(f"{name}={scenario[name]}" for name in SCENARIO_ORDER))
        expectation = Expectation(scenario, renderer)
        # A few screenshots, each of which must be right; among them flies must show, and the
        # picture must change from one to another.
        seen_flies, changed, shots = 0, False, 0
        previous = None
        deadline = time.monotonic() + 3 * DEADLINE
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
            time.sleep(0.05)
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


# A spare key code with no symbol at its first level, which the test makes a modifier.
SPARE_MODIFIER_CODE = 204


def key_codes_of_the_modifier_map_alone_do_not_end_the_run(binary, renderer):
    with XServer() as x:
        program = started_program(x, binary)
        connection = XConnection(x.number)
        try:
            codes = connection.modifier_codes()
            # Among them, codes with no symbol at the first level (Hyper_L on 207 in the
            # default map): only the modifier map says what they are.
            bare = [code for code in codes if connection.keysym(code) == 0]
            check(bare, f"the modifier map {codes} holds no key code without a first symbol")
            for code in codes:
                connection.fake_key(code, True)
                connection.fake_key(code, False)
                program.still_running(0.1, f"key code {code} of the modifier map alone")
            # A map changed during the run counts from then on.
            check(connection.keysym(SPARE_MODIFIER_CODE) == 0 and
                  SPARE_MODIFIER_CODE not in codes, f"key code {SPARE_MODIFIER_CODE} is in use")
            x.run(["xmodmap", "-e", f"keycode {SPARE_MODIFIER_CODE} = NoSymbol Hyper_R",
                   "-e", "add mod3 = Hyper_R"])
            check(SPARE_MODIFIER_CODE in connection.modifier_codes(), "xmodmap changed nothing")
            connection.fake_key(SPARE_MODIFIER_CODE, True)
            connection.fake_key(SPARE_MODIFIER_CODE, False)
            program.still_running(0.5, f"key code {SPARE_MODIFIER_CODE}, a modifier since")
            a = connection.keycode(ord("a"))
            since = time.monotonic()
            connection.fake_key(a, True)
            connection.fake_key(a, False)
        finally:
            connection.close()
        program.expect_end(since, 0, b"", "the key a after the modifiers")
        print(f"    {len(codes)} key codes of the modifier map ({len(bare)} without a symbol at "
              f"the first level) and one added during the run: none ended it")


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


# The signals that end the run, with the status and standard output each gives.
SIGNALS = [(signal.SIGINT, 255, BREAK_LINE), (signal.SIGTERM, 0, b""), (signal.SIGHUP, 0, b"")]


def sigint_breaks_sigterm_and_sighup_end_the_run(binary, renderer):
    with XServer() as x:
        for number, status, stdout in SIGNALS:
            program = started_program(x, binary)
            program.still_running(0.2, "start")
            since = time.monotonic()
            os.kill(program.child.pid, number)
            got = program.child.wait_exit(DEADLINE)
            check(got != -number, f"{number.name} killed the program instead of being handled")
            latency = program.expect_end(since, status, stdout, number.name)
            print(f"    {number.name}: status {status}, exit {latency * 1000:.1f} ms after it")


def without_a_display_one_line_and_status_1(binary, renderer):
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR", "SDL_VIDEODRIVER")}
    child = Child([binary], env)
    try:
        status = child.wait_exit(DEADLINE)
        check(status is not None, f"the program is still running {DEADLINE} s after start "
                                  "without a display")
        seconds = child.exited_at - child.started
        check(status == 1 and child.stdout() == NO_DISPLAY_LINE,
              "expected status 1 and the one error line, got " + child.describe())
        print(f"    ended in {seconds * 1000:.0f} ms")
    finally:
        child.close()


# Window sizes set from outside, and where the picture must then be: the largest whole scale
# that fits, centred, the rest black.
RESIZES = [(1000, 700, 1), (1500, 1000, 2), (640, 480, 1), (1920, 1080, 2)]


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
            deadline = time.monotonic() + DEADLINE
            while True:
                image = program.screenshot()
                if ((image.width, image.height) == (width, height)
                        and shows_picture(image, left, top, scale)):
                    break
                check(time.monotonic() < deadline,
                      lambda: f"at {width}x{height} the picture did not show at ({left}, {top}) "
                              f"within {DEADLINE} s (saved: {image.save('resize')})")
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


def a_private_x_server_leaves_nothing_behind(binary, renderer):
    for killed in (False, True):
        x = XServer()
        try:
            files = x.files()
            check(all(os.path.exists(path) for path in files), f"Xvfb made no {files}")
            program = started_program(x, binary)
            program.expect_end(program.press("a"), 0, b"", "the key a")
            if killed:  # as a test that loses the display does
                os.kill(x.server.pid, signal.SIGKILL)
                x.server.wait_exit(DEADLINE)
        finally:
            x.close()
        left = x.left_behind()
        what = "killed by the test" if killed else "ended by the tests' cleanup"
        check(not left, f"the X server {what} left {left}")
        if not killed:
            check(x.server.proc.returncode == 0,
                  f"the X server ended with status {x.server.proc.returncode}, not of its own "
                  "accord after SIGTERM")
        print(f"    the X server {what}: nothing left")


def closed_standard_descriptors_stay_apart_from_the_display(binary, renderer):
    with XServer() as x:
        program = Flyswarm.__new__(Flyswarm)
        program.x, program.window, program.key_sent = x, None, None
        program.child = x.spawn([binary], setup=_child_setup_without_standard_descriptors)
        program.wait_window()
        # Each on /dev/null: the display's socket took another number, and the break echo
        # goes nowhere.
        targets = descriptor_targets(program.child.pid)
        check(targets == ["/dev/null"] * 3, f"descriptors 0, 1, 2 are open on {targets}")
        os.kill(program.child.pid, signal.SIGINT)
        program.expect_end(time.monotonic(), 255, b"", "SIGINT with the descriptors closed")
        print(f"    descriptors 0, 1, 2 on {targets[0]}; SIGINT gave 255")


# The burst of keys that waits for the program when it runs again: more events than one read
# of SDL's queue takes.
KEY_BURST = 100


def a_burst_of_keys_queued_at_once_ends_the_run(binary, renderer):
    with XServer() as x:
        program = started_program(x, binary)
        connection = XConnection(x.number)
        try:
            a = connection.keycode(ord("a"))
            os.kill(program.child.pid, signal.SIGSTOP)
            try:
                for _ in range(KEY_BURST):
                    connection.fake_key(a, True)
                    connection.fake_key(a, False)
            finally:
                os.kill(program.child.pid, signal.SIGCONT)
            since = time.monotonic()
        finally:
            connection.close()
        program.expect_end(since, 0, b"", f"{KEY_BURST} keys queued while it was stopped")
        print(f"    {KEY_BURST} keys queued at once: status 0")


def the_window_icon_is_the_installed_icon(binary, renderer):
    icon_file = os.path.join(os.path.dirname(binary), "generated", "icons", "flyswarm-64.png")
    check(os.path.exists(icon_file), f"no icon at {icon_file}")
    with XServer() as x:
        program = started_program(x, binary)
        ppm = x.run([CONVERT, icon_file, "ppm:-"])
        width, height, maxval, pixels = parse_netpbm(ppm, b"P6")
        check((width, height, maxval) == (64, 64, 255), f"{icon_file} is {width}x{height}")
        connection = XConnection(x.number)
        try:
            icon = connection.cardinals(program.window, "_NET_WM_ICON", units=2 + 64 * 64)
        finally:
            connection.close()
        check(icon[:2] == [64, 64] and len(icon) == 2 + 64 * 64,
              f"_NET_WM_ICON holds {icon[:2]} and {len(icon) - 2} pixels")
        wrong = [(i % 64, i // 64) for i in range(64 * 64)
                 if icon[2 + i] & 0xFFFFFF != int.from_bytes(pixels[3 * i:3 * i + 3], "big")]
        check(not wrong, f"the window's icon differs from {os.path.basename(icon_file)} at "
                         f"{len(wrong)} pixels, first {wrong[:5]}")
        colours = {icon[2 + i] & 0xFFFFFF for i in range(64 * 64)}
        check(len(colours) >= 3, f"the icon has only the colours {sorted(colours)}")
        program.expect_end(program.press("a"), 0, b"", "the key a")
        print(f"    _NET_WM_ICON equals {os.path.basename(icon_file)} ({len(colours)} colours)")


# A window manager that tells the frame late: the frame's top, as a title bar, after 300 ms.
LATE_FRAME = (0, 0, 30, 0)  # left, right, top, bottom


def a_frame_told_late_still_makes_the_window_fit(binary, renderer):
    with XServer(screen=f"{WIDTH * 2}x{HEIGHT * 2}x24") as x:
        program = started_program(x, binary)
        connection = XConnection(x.number)
        try:
            size = connection.geometry(program.window)
            check(size == (WIDTH * 2, HEIGHT * 2), f"the window opened at {size}")
            time.sleep(0.3)
            connection.set_cardinals(program.window, "_NET_FRAME_EXTENTS", list(LATE_FRAME))
            deadline = time.monotonic() + DEADLINE
            while size != (WIDTH, HEIGHT):
                check(time.monotonic() < deadline,
                      f"with a frame of {LATE_FRAME} the window is still {size} after "
                      f"{DEADLINE} s, expected {WIDTH}x{HEIGHT}")
                time.sleep(POLL)
                size = connection.geometry(program.window)
        finally:
            connection.close()
        program.expect_end(program.press("a"), 0, b"", "the key a")
        print(f"    a frame of {LATE_FRAME} told 300 ms late: the window became {size}")


# ---------------------------------------------------------------------------------------------
# Reliability: hostile environments, stuck displays, lost displays, odd keys.


def a_signal_ends_the_run_even_while_the_display_is_frozen(binary, renderer):
    for frozen in (False, True):
        for number, status, stdout in SIGNALS:
            with XServer() as x:
                program = started_program(x, binary)
                program.still_running(0.2, "start")
                if frozen:
                    # The server stops answering: the window's next present waits for it.
                    os.kill(x.server.pid, signal.SIGSTOP)
                    time.sleep(0.3)
                try:
                    since = time.monotonic()
                    os.kill(program.child.pid, number)
                    got, seconds = exit_latency(program.child, since)
                finally:
                    if frozen:
                        os.kill(x.server.pid, signal.SIGCONT)
                what = f"{number.name}{' with the X server stopped' if frozen else ''}"
                check(got is not None, f"still running {DEADLINE} s after {what}: "
                      + program.child.describe())
                check(got == status and program.child.stdout() == stdout,
                      f"after {what}: expected status {status} and stdout {stdout!r}, got "
                      + program.child.describe())
                print(f"    {what:36} status {got:3}  exit {seconds * 1000:5.1f} ms after it")


def a_sigint_ignored_by_the_parent_stays_ignored(binary, renderer):
    with XServer() as x:
        program = started_program(x, binary, ignore_sigint=True)
        os.kill(program.child.pid, signal.SIGINT)
        program.still_running(0.5, "a SIGINT that the parent set to be ignored")
        program.expect_end(program.press("a"), 0, b"", "the key a after an ignored SIGINT")


@contextlib.contextmanager
def silent_session_bus():
    """A session bus address whose socket accepts connections and never answers."""
    directory = tempfile.mkdtemp(prefix="flyswarm-bus-")
    path = os.path.join(directory, "bus")
    server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    try:
        server.bind(path)
        server.listen(16)
        yield f"unix:path={path}"
    finally:
        server.close()
        os.unlink(path)
        os.rmdir(directory)


# The program gives up a start-up that does not end within 5 s; the test waits longer.
STARTUP_LIMIT = 5.0 + DEADLINE


def a_session_bus_that_never_answers_does_not_hang_the_start_up(binary, renderer):
    with silent_session_bus() as address, XServer() as x:
        env = dict(x.env, DBUS_SESSION_BUS_ADDRESS=address)
        # Left alone: the window opens, or the start-up gives up with the one line.
        program = Flyswarm(x, binary, env)
        deadline = program.child.started + STARTUP_LIMIT
        while True:
            status = program.child.wait_exit(0.05)
            if status is not None:
                check(status == 1 and program.child.stdout() == NO_DISPLAY_LINE,
                      "the start-up ended, but not with the error line and status 1: "
                      + program.child.describe())
                print(f"    start-up gave up after "
                      f"{(program.child.exited_at - program.child.started) * 1000:.0f} ms")
                break
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid",
                                    str(program.child.pid)], env=x.env, capture_output=True,
                                   timeout=10, preexec_fn=_child_setup).stdout.split()
            if found:
                program.window = int(found[0])
                program.focus()
                program.expect_end(program.press("a"), 0, b"", "the key a")
                print("    the window opened in spite of the bus")
                break
            check(time.monotonic() < deadline, f"neither a window nor an exit within "
                                               f"{STARTUP_LIMIT} s: " + program.child.describe())
        # Interrupted while the start-up waits for the bus.
        for number, status, stdout in SIGNALS:
            child = x.spawn([binary], env)
            check(child.wait_exit(0.3) is None, "the program ended at once: " + child.describe())
            since = time.monotonic()
            os.kill(child.pid, number)
            got, seconds = exit_latency(child, since)
            check(got == status and child.stdout() == stdout,
                  f"{number.name} during the start-up: expected status {status} and stdout "
                  f"{stdout!r}, got " + child.describe())
            print(f"    {number.name} during the start-up: status {got}, "
                  f"exit {seconds * 1000:.1f} ms after it")


def an_x_server_that_never_answers_does_not_hang_the_start_up(binary, renderer):
    for number, status, stdout in [(None, 1, NO_DISPLAY_LINE)] + SIGNALS:
        with XServer() as x:
            # Stopped, the server still takes connections but never answers them.
            os.kill(x.server.pid, signal.SIGSTOP)
            try:
                child = x.spawn([binary])
                if number is None:
                    got, seconds = exit_latency(child, child.started, STARTUP_LIMIT)
                    what = "left alone"
                else:
                    check(child.wait_exit(0.3) is None, "ended at once: " + child.describe())
                    since = time.monotonic()
                    os.kill(child.pid, number)
                    got, seconds = exit_latency(child, since)
                    what = number.name
            finally:
                os.kill(x.server.pid, signal.SIGCONT)
            check(got == status and child.stdout() == stdout,
                  f"X server stopped, {what}: expected status {status} and stdout {stdout!r}, "
                  "got " + child.describe())
            print(f"    X server stopped, {what}: status {got} after {seconds * 1000:.0f} ms")


# Video drivers that show nothing to a person, as a user's environment may name them.
INVISIBLE_DRIVERS = ["dummy", "offscreen", "evdev"]


def an_invisible_video_driver_is_never_used(binary, renderer):
    for driver in INVISIBLE_DRIVERS:
        # Alone: no display at all.
        child = Child([binary], dict(without_display_env(), SDL_VIDEODRIVER=driver))
        try:
            status = child.wait_exit(DEADLINE)
            check(status == 1 and child.stdout() == NO_DISPLAY_LINE,
                  f"SDL_VIDEODRIVER={driver} without a display: expected status 1 and the error "
                  "line, got " + child.describe())
        finally:
            child.close()
        # Beside a real display: that display is used.
        with XServer() as x:
            program = started_program(x, binary, dict(x.env, SDL_VIDEODRIVER=driver))
            program.shown_picture()
            program.expect_end(program.press("a"), 0, b"", f"the key a ({driver})")
        print(f"    SDL_VIDEODRIVER={driver}: no display alone, the X window beside DISPLAY")


def standard_output_without_a_reader_keeps_the_status(binary, renderer):
    read_end, write_end = os.pipe()
    os.close(read_end)
    try:
        child = Child([binary], without_display_env(), stdout=write_end)
        try:
            status = child.wait_exit(DEADLINE)
            check(status == 1, "no display, standard output a pipe with no reader: "
                  + child.describe())
        finally:
            child.close()
        with XServer() as x:
            child = Child([binary], x.env, stdout=write_end)
            x.children.append(child)
            program = Flyswarm.__new__(Flyswarm)
            program.x, program.child, program.window, program.key_sent = x, child, None, None
            program.wait_window()
            os.kill(child.pid, signal.SIGINT)
            status = child.wait_exit(DEADLINE)
            check(status == 255, "SIGINT, standard output a pipe with no reader: "
                  + child.describe())
    finally:
        os.close(write_end)
    print("    status 1 without a display, 255 after SIGINT, with nobody reading")


LOST_LINES = {b"flyswarm: the connection to the display was lost\n",
              b"flyswarm: the display refused a request (X error 3)\n",
              b"flyswarm: the display refused a request (X error 9)\n"}
DISPLAY_LOST_STATUS = 3


def lose_by_killing_the_server(x, program):
    os.kill(x.server.pid, signal.SIGKILL)


def lose_by_destroying_the_window(x, program):
    connection = XConnection(x.number)
    try:
        connection.destroy_window(program.window)
    finally:
        connection.close()


def lose_by_killing_the_client(x, program):
    x.run(["xdotool", "windowkill", str(program.window)])


LOSSES = [("the X server killed", lose_by_killing_the_server),
          ("the window destroyed by another client", lose_by_destroying_the_window),
          ("the client killed by the server", lose_by_killing_the_client)]


def a_display_lost_mid_run_gives_its_own_line_and_status(binary, renderer):
    for what, lose in LOSSES:
        with XServer() as x:
            program = started_program(x, binary)
            program.still_running(0.3, "start")
            since = time.monotonic()
            lose(x, program)
            got, seconds = exit_latency(program.child, since)
            check(got == DISPLAY_LOST_STATUS and program.child.stdout() == b""
                  and program.child.stderr() in LOST_LINES,
                  f"{what}: expected status {DISPLAY_LOST_STATUS} and one line of ours on "
                  "standard error, got " + program.child.describe())
            print(f"    {what}: status {got} after {seconds * 1000:.0f} ms, "
                  f"{program.child.stderr().strip().decode()!r}")


# Key symbols that SDL has no scancode for; xdotool puts each on a spare key code.
UNUSUAL_KEYS = ["EuroSign", "Multi_key", "dead_acute", "dead_circumflex", "Cyrillic_a",
                "Cyrillic_YA", "Greek_alpha", "F24"]


def keys_without_a_scancode_end_the_run(binary, renderer):
    with XServer() as x:
        for key in UNUSUAL_KEYS:
            program = started_program(x, binary)
            latency = program.expect_end(program.press(key), 0, b"", key)
            print(f"    {key:16} status 0  key-to-exit {latency * 1000:5.1f} ms")
        # A key code with no symbol at all, as an on-screen keyboard may send it.
        program = started_program(x, binary)
        connection = XConnection(x.number)
        try:
            spare = next(code for code in range(connection.max_keycode, connection.min_keycode,
                                                -1) if connection.keysym(code) == 0)
            since = time.monotonic()
            connection.fake_key(spare, True)
            connection.fake_key(spare, False)
        finally:
            connection.close()
        latency = program.expect_end(since, 0, b"", f"the key code {spare} with no symbol")
        print(f"    key code {spare} (no symbol) status 0  key-to-exit {latency * 1000:5.1f} ms")


def wait_for_window_manager(x, timeout=DEADLINE):
    """Until openbox has loaded its theme (it sets _OB_THEME then): before that it takes the
    screen but maps no window, which on a busy machine can last seconds."""
    connection = XConnection(x.number)
    try:
        deadline = time.monotonic() + timeout
        while connection.get_property(connection.root, "_OB_THEME")[0] == 0:
            check(time.monotonic() < deadline, f"no window manager within {timeout} s")
            time.sleep(POLL)
    finally:
        connection.close()


# Screens and the picture's scale that fits on each with a title bar.
FRAMED_SCREENS = [((1280, 960), 1), ((2560, 1440), 2), ((1920, 1080), 2)]


def under_a_window_manager_the_whole_window_fits_the_screen(binary, renderer):
    for (width, height), scale in FRAMED_SCREENS:
        with XServer(screen=f"{width}x{height}x24") as x:
            x.spawn(["openbox", "--sm-disable"])
            wait_for_window_manager(x)
            program = started_program(x, binary)
            connection = XConnection(x.number)
            try:
                deadline = time.monotonic() + DEADLINE
                while True:
                    size = connection.geometry(program.window)
                    extents = connection.cardinals(program.window, "_NET_FRAME_EXTENTS")
                    left, top = connection.position(program.window)
                    if size == (WIDTH * scale, HEIGHT * scale) and len(extents) == 4:
                        break
                    check(time.monotonic() < deadline,
                          f"on {width}x{height} the window is {size} with frame {extents}, "
                          f"expected {WIDTH * scale}x{HEIGHT * scale}")
                    time.sleep(POLL)
            finally:
                connection.close()
            frame_left, frame_right, frame_top, frame_bottom = extents
            outer = (left - frame_left, top - frame_top, left + size[0] + frame_right,
                     top + size[1] + frame_bottom)
            check(outer[0] >= 0 and outer[1] >= 0 and outer[2] <= width and outer[3] <= height,
                  f"on {width}x{height} the framed window spans {outer}")
            # The picture is laid out again at the new size at the next present.
            deadline = time.monotonic() + DEADLINE
            while True:
                image = program.screenshot()
                if shows_picture(image, 0, 0, scale):
                    break
                check(time.monotonic() < deadline, lambda: f"on {width}x{height} no picture "
                      f"within {DEADLINE} s (saved: {image.save('framed')})")
                time.sleep(0.05)
            problems, _ = Expectation(read_scenario(picture_in(image, 0, 0, scale), renderer),
                                      renderer).problems(picture_in(image, 0, 0, scale))
            check(not problems, lambda: f"on {width}x{height}: " + "\n    ".join(problems))
            print(f"    {width}x{height}: scale {scale}, frame {extents}, window spans {outer}")
            program.expect_end(program.press("a"), 0, b"", "the key a")


def an_8_bit_screen_gives_a_picture_or_no_display(binary, renderer):
    with XServer(screen="1024x768x8") as x:
        child = x.spawn([binary])
        status = child.wait_exit(DEADLINE)
        if status is not None:
            check(status == 1 and child.stdout() == NO_DISPLAY_LINE,
                  "on an 8-bit screen: " + child.describe())
            print("    8-bit screen: the error line and status 1")
            return
        program = Flyswarm.__new__(Flyswarm)
        program.x, program.child, program.window, program.key_sent = x, child, None, None
        program.wait_window()
        program.focus()
        image = program.screenshot()
        scenario = read_scenario(picture_in(image, 0, 0, 1), renderer)
        problems, _ = Expectation(scenario, renderer).problems(picture_in(image, 0, 0, 1))
        check(not problems, lambda: "on an 8-bit screen: " + "\n    ".join(problems))
        program.expect_end(program.press("a"), 0, b"", "the key a")
        print("    8-bit screen: the picture shows")


# A 16-bit screen keeps 5 or 6 bits of each channel: a colour comes back within this of its
# value, and the palette's colours lie 0x55 apart.
SIXTEEN_BIT_TOLERANCE = 16


def on_a_16_bit_screen_the_picture_shows_in_its_colours(binary, renderer):
    with XServer(screen=f"{SCREEN_SIZE[0]}x{SCREEN_SIZE[1]}x16") as x:
        program = started_program(x, binary)
        colours = NearestColour(SIXTEEN_BIT_TOLERANCE)
        deadline = time.monotonic() + DEADLINE
        while True:
            image = program.screenshot()
            try:
                check((image.width, image.height) == WINDOW_SIZE,
                      f"the window is {image.width}x{image.height}")
                picture = picture_in(image, 0, 0, 2, colours)
                problems, _ = Expectation(read_scenario(picture, renderer),
                                          renderer).problems(picture)
                check(not problems, lambda: "\n    ".join(problems))
                break
            except Failure as failure:
                check(time.monotonic() < deadline,
                      lambda: f"on a 16-bit screen, no right picture within {DEADLINE} s "
                              f"(saved: {image.save('16-bit')}): {failure}")
            time.sleep(0.1)
        # Every colour of the picture, as the screen shows it.
        shown = {colours.get(int.from_bytes(image.rgb[i:i + 3], "big"))
                 for i in range(0, len(image.rgb), 3)}
        check(shown >= {BLACK, GREEN, BROWN, LIGHT_GREY, DARK_GREY},
              f"the 16-bit picture shows the colours {sorted(shown)}")
        program.expect_end(program.press("a"), 0, b"", "the key a on a 16-bit screen")
        print(f"    16-bit screen: the picture in colours {sorted(shown)}, the key a ended it")


def on_wayland_alone_the_picture_shows_and_a_key_ends_the_run(binary, renderer):
    runtime = tempfile.mkdtemp(prefix="flyswarm-wayland-")
    os.chmod(runtime, 0o700)
    try:
        with XServer(screen="1600x1100x24") as x:
            compositor = x.spawn(["weston", "--backend=x11-backend.so", "--use-pixman",
                                  "--socket=flyswarm-0", "--width=1500", "--height=1050",
                                  "--shell=kiosk-shell.so"], dict(x.env, XDG_RUNTIME_DIR=runtime))
            socket_path = os.path.join(runtime, "flyswarm-0")
            deadline = time.monotonic() + DEADLINE
            while not os.path.exists(socket_path):
                check(compositor.running(), "weston ended: " + compositor.describe())
                check(time.monotonic() < deadline, f"weston gave no socket within {DEADLINE} s")
                time.sleep(POLL)
            env = dict(without_display_env(), XDG_RUNTIME_DIR=runtime,
                       WAYLAND_DISPLAY="flyswarm-0")
            # The client's requests, logged by libwayland on standard error: the title is one.
            child = x.spawn([binary], dict(env, WAYLAND_DEBUG="client"))
            # Weston draws its pointer into the output: out of the way, in the top left corner.
            x.run(["xdotool", "mousemove", "0", "0"])
            # The compositor's output may be caught between two repaints: a screenshot counts
            # once the picture in it is whole and right.
            deadline = time.monotonic() + 3 * DEADLINE
            expectation, shots = None, 0
            while True:
                check(child.running(), "the program ended on Wayland: " + child.describe())
                shots += 1
                shot = x.run(["xwd", "-silent", "-root"])
                ppm = x.run([CONVERT, "xwd:-", "ppm:-"], input_bytes=shot)
                width, height, _, pixels = parse_netpbm(ppm, b"P6")
                image = Image(width, height, pixels[:width * height * 3])
                try:
                    left, top = find_picture(image)
                    scale, picture = picture_at_some_scale(image, left, top)
                    if expectation is None:
                        expectation = Expectation(read_scenario(picture, renderer), renderer)
                    problems, _ = expectation.problems(picture)
                    check(not problems, lambda: "\n    ".join(problems))
                    break
                except Failure as failure:
                    check(time.monotonic() < deadline,
                          lambda: f"no whole picture on the Wayland output within {3 * DEADLINE} s "
                                  f"(saved: {image.save('wayland')}): {failure}")
                time.sleep(0.1)
            since = time.monotonic()
            x.run(["xdotool", "key", "a"])
            got, seconds = exit_latency(child, since)
            check(got == 0 and child.stdout() == b"",
                  "after the key a on Wayland: " + child.describe())
            titles = re.findall(rb'set_title\("([^"]*)"\)', child.stderr())
            check(any(re.fullmatch(rb"flyswarm \xe2\x80\x94 seed (0|[1-9][0-9]*)", title)
                      for title in titles),
                  f"on Wayland the window was titled {titles[:3]}, never with the run's seed")
            print(f"    Wayland: picture at ({left}, {top}) scale {scale} (screenshot {shots}), "
                  f"the key a ended the run in {seconds * 1000:.0f} ms")
            # The compositor killed mid-run: the display is lost, as on X11.
            child = x.spawn([binary], env)
            check(child.wait_exit(1.0) is None, "the program ended at once: " + child.describe())
            compositor.kill()
            got, seconds = exit_latency(child, time.monotonic())
            check(got == DISPLAY_LOST_STATUS and child.stdout() == b""
                  and child.stderr() in LOST_LINES,
                  f"weston killed: expected status {DISPLAY_LOST_STATUS} and one line of ours on "
                  "standard error, got " + child.describe())
            print(f"    weston killed mid-run: status {got}, {child.stderr().strip().decode()!r}")
    finally:
        for name in os.listdir(runtime):
            os.unlink(os.path.join(runtime, name))
        os.rmdir(runtime)


# ---------------------------------------------------------------------------------------------
# Gaps: what a plausible fault would slip past.

def two_starts_show_different_scenarios(binary, renderer):
    with XServer() as x:
        scenarios = []
        for _ in range(2):
            program = started_program(x, binary)
            scenarios.append(read_scenario(picture_in(program.shown_picture(), 0, 0, 2),
                                           renderer))
            program.expect_end(program.press("a"), 0, b"", "the key a")
        # Ten values drawn afresh: two seeds giving the same ten are one chance in about 10^27.
        check(scenarios[0] != scenarios[1], f"both starts show the scenario {scenarios[0]}")
        print("    " + " | ".join(" ".join(str(s[n]) for n in SCENARIO_ORDER) for s in scenarios))


# Changes of the window seen one after another: the window keeps being refreshed.
REFRESHES = 5


def the_window_is_refreshed_while_the_program_runs(binary, renderer):
    with XServer() as x:
        program = started_program(x, binary)
        program.shown_picture()
        # Raw dumps of the window, one after another: one differs from the one before when the
        # window was refreshed in between, since the flies move at every frame.
        dumps, changes = [], 0
        deadline = time.monotonic() + 3 * DEADLINE
        while changes < REFRESHES:
            check(time.monotonic() < deadline,
                  f"the window changed {changes} times in {len(dumps)} dumps over "
                  f"{3 * DEADLINE:.0f} s")
            dumps.append(x.run(["xwd", "-silent", "-id", str(program.window)]))
            changes += len(dumps) > 1 and dumps[-1] != dumps[-2]
            dumps = dumps[-1:]
        print(f"    {changes} changes of the window seen")
        program.expect_end(program.press("a"), 0, b"", "the key a")


# The window is shown about 60 times a second, whatever the frame rate: one present every
# PRESENT_INTERVAL at most, apart from a few at once after the window is laid out again.
PRESENT_INTERVAL = 1 / 60
PRESENT_SPARE = 10
PRESENTS_OVER = 2.0


def the_window_is_shown_at_most_about_60_times_a_second(binary, renderer):
    with XServer() as x, tempfile.TemporaryDirectory() as directory:
        path = os.path.join(directory, "presents")
        program = Flyswarm(x, binary, counting_presents(x.env, binary, path))
        program.wait_window()
        program.focus()
        program.still_running(PRESENTS_OVER, "start")
        program.expect_end(program.press("a"), 0, b"", "the key a")
        times = present_times(path)
        check(len(times) >= 2, f"the window was shown {len(times)} times in {PRESENTS_OVER} s")
        span = times[-1] - times[0]
        allowed = int(span / PRESENT_INTERVAL) + 1 + PRESENT_SPARE
        check(len(times) <= allowed, f"the window was shown {len(times)} times in {span:.2f} s, "
                                     f"more than {allowed}")
        print(f"    {len(times)} presents in {span:.2f} s (at most {allowed})")


def window_probe_path(binary):
    return os.path.join(os.path.dirname(binary), "tests", "e2e", "window_probe")


def the_window_shows_the_framebuffer_exactly(binary, renderer):
    probe = window_probe_path(binary)
    check(os.access(probe, os.X_OK), f"no window_probe at {probe}")
    with XServer() as x, tempfile.TemporaryDirectory() as directory:
        for seed, frames in [(1, 300), (7, 2000), (12345, 5000)]:
            path = os.path.join(directory, f"framebuffer-{seed}.pgm")
            child = x.spawn([probe, str(seed), str(frames), path])
            deadline = time.monotonic() + 20.0
            while child.stdout() != b"ready\n":
                check(child.running(), "window_probe ended: " + child.describe())
                check(time.monotonic() < deadline, "window_probe is not ready within 20 s")
                time.sleep(POLL)
            with open(path, "rb") as picture_file:
                width, height, maxval, expected = parse_netpbm(picture_file.read(), b"P5")
            found = x.run(["xdotool", "search", "--onlyvisible", "--pid", str(child.pid)]).split()
            check(len(found) == 1, f"window_probe shows {len(found)} windows")
            image = screenshot(x, int(found[0]))
            shown = picture_in(image, 0, 0, 2)
            wrong = [(i % WIDTH, i // WIDTH) for i in range(WIDTH * HEIGHT)
                     if shown[i] != expected[i]]
            check(not wrong, lambda: f"seed {seed}, {frames} frames: {len(wrong)} pixels differ "
                                     f"from the framebuffer, first {wrong[:5]} "
                                     f"(saved: {image.save('framebuffer')})")
            x.run(["xdotool", "windowfocus", "--sync", found[0].decode()])
            x.run(["xdotool", "key", "a"])
            check(child.wait_exit(DEADLINE) == 0, "window_probe after a key: " + child.describe())
            print(f"    seed {seed}, {frames} frames: window equals the framebuffer")


# The console font the program's glyphs must match, read here on its own (PSF 1, 8 x 8).
CONSOLE_FONT = "/usr/share/consolefonts/FullCyrSlav-VGA8.psf.gz"
BANNER = "Рой мух: говно манит, мухоед пугает. (c) 2026 flyswarm"
BANNER_X, BANNER_Y = 8, 470


def console_font():
    """The glyph of each byte of code page 866, found through the font's own Unicode table."""
    with gzip.open(CONSOLE_FONT) as font_file:
        data = font_file.read()
    check(data[:2] == b"\x36\x04" and data[3] == 8 and data[2] & 2,
          f"{CONSOLE_FONT} is no 8 x 8 PSF 1 font with a Unicode table")
    count = 512 if data[2] & 1 else 256
    glyph_of = {}
    position, glyph = 4 + 8 * count, 0
    while glyph < count and position + 2 <= len(data):
        (code,) = struct.unpack_from("<H", data, position)
        position += 2
        if code == 0xFFFF:
            glyph += 1
        elif code != 0xFFFE:
            glyph_of.setdefault(chr(code), glyph)
    font = {}
    for byte in range(32, 256):
        character = bytes([byte]).decode("cp866")
        if character in glyph_of:
            start = 4 + 8 * glyph_of[character]
            font[byte] = data[start:start + 8]
    return font


def draw_with_font(font, picture, colour, x, y, text):
    for i, byte in enumerate(text):
        for row in range(8):
            bits = font[byte][row]
            for column in range(8):
                if bits & (0x80 >> column):
                    picture[(y + row) * WIDTH + x + 8 * i + column] = colour


def the_legend_and_the_banner_match_the_console_font(binary, renderer):
    font = console_font()
    with XServer() as x:
        program = started_program(x, binary)
        picture = picture_in(program.shown_picture(), 0, 0, 2)
        scenario = read_scenario(picture, renderer)
        expected = bytearray(WIDTH * HEIGHT)
        for colour, lx, ly, text in legend_lines(scenario):
            draw_with_font(font, expected, colour, lx, ly, text)
        draw_with_font(font, expected, LIGHT_GREY, BANNER_X, BANNER_Y, BANNER.encode("cp866"))
        regions = [("legend", LEGEND_LEFT_EDGE, 0, WIDTH, HEIGHT),
                   ("banner", 0, ARENA_BOTTOM + 1, LEGEND_LEFT_EDGE, HEIGHT)]
        for name, x0, y0, x1, y1 in regions:
            wrong = [(px, py) for py in range(y0, y1) for px in range(x0, x1)
                     if picture[py * WIDTH + px] != expected[py * WIDTH + px]]
            check(not wrong, f"the {name} differs from the console font's glyphs at "
                             f"{len(wrong)} pixels, first {wrong[:5]}")
        print("    legend and banner equal the glyphs of " + os.path.basename(CONSOLE_FONT))
        program.expect_end(program.press("a"), 0, b"", "the key a")


# The cases, as CTest names them (e2e.NAME): a row each, run by tests/e2e/run.py.
GROUP = "e2e"
CASES = [
    Case(window_appears_at_twice_the_picture_size),
    Case(screenshot_shows_the_scenario_and_the_swarm),
    Case(modifier_and_lock_keys_alone_do_not_end_the_run),
    Case(key_codes_of_the_modifier_map_alone_do_not_end_the_run),
    Case(altgr_alone_does_not_end_the_run),
    Case(a_key_ends_the_run_and_ctrl_pause_breaks_it),
    Case(closing_the_window_ends_the_run),
    Case(sigint_breaks_sigterm_and_sighup_end_the_run),
    Case(without_a_display_one_line_and_status_1),
    Case(a_resized_window_letterboxes_the_picture),
    Case(a_private_x_server_leaves_nothing_behind),
    Case(closed_standard_descriptors_stay_apart_from_the_display),
    Case(a_burst_of_keys_queued_at_once_ends_the_run),
    Case(the_window_icon_is_the_installed_icon),
    Case(a_frame_told_late_still_makes_the_window_fit),
    Case(a_signal_ends_the_run_even_while_the_display_is_frozen),
    Case(a_sigint_ignored_by_the_parent_stays_ignored),
    Case(a_session_bus_that_never_answers_does_not_hang_the_start_up),
    Case(an_x_server_that_never_answers_does_not_hang_the_start_up),
    Case(an_invisible_video_driver_is_never_used),
    Case(standard_output_without_a_reader_keeps_the_status),
    Case(a_display_lost_mid_run_gives_its_own_line_and_status),
    Case(keys_without_a_scancode_end_the_run),
    Case(under_a_window_manager_the_whole_window_fits_the_screen),
    Case(an_8_bit_screen_gives_a_picture_or_no_display),
    Case(on_a_16_bit_screen_the_picture_shows_in_its_colours),
    Case(on_wayland_alone_the_picture_shows_and_a_key_ends_the_run),
    Case(two_starts_show_different_scenarios),
    Case(the_window_is_refreshed_while_the_program_runs),
    Case(the_window_is_shown_at_most_about_60_times_a_second),
    Case(the_window_shows_the_framebuffer_exactly),
    Case(the_legend_and_the_banner_match_the_console_font),
]
