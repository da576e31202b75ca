#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Start-up and key-to-exit of the real program, end to end, in a private X server.

Start-up: from starting the process to the first moment the arena border shows on the screen
(read back pixel by pixel from the X server about every millisecond). Key to exit: from the key
press (sent through XTEST, as a keyboard would) to the end of the process. Signal to exit: from
SIGTERM, sent while the X server is stopped (the display does not answer), to the end of the
process: the watchdog's time.

    startup_exit.py --binary build/flyswarm [--runs N] [--json FILE]

Uses the tests' X server and process helpers (tests/harness/).
"""

import argparse
import json
import os
import signal
import statistics
import struct
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))
# pylint: disable=wrong-import-position
from harness import children, program as flyswarm  # noqa: E402
from harness.children import Failure, check  # noqa: E402
from harness.xclient import XConnection  # noqa: E402
from harness.xserver import XServer  # noqa: E402

DARK_GREY = 0x555555  # the arena border, colour 8


class Screen(XConnection):
    def pixel(self, drawable, x, y):
        """The 0xRRGGBB value at (x, y) of a window, by GetImage (ZPixmap, 32 bits a pixel)."""
        reply = self.request(struct.pack("<BBHIhhHHI", 73, 2, 5, drawable, x, y, 1, 1,
                                         0xFFFFFFFF))
        b, g, r = reply[32], reply[33], reply[34]
        return (r << 16) | (g << 8) | b

    def position(self, window):
        """(x, y) of a window in its parent (the root: no window manager runs)."""
        reply = self.request(struct.pack("<BxHI", 14, 2, window))  # GetGeometry
        root = struct.unpack_from("<I", reply, 8)[0]
        x, y = struct.unpack_from("<hh", reply, 12)
        return root, x, y


def one_run(x, screen, binary, root, left, top, keycode):
    program = flyswarm.Flyswarm(x, binary)
    try:
        started = program.child.started
        deadline = started + 5.0
        while screen.pixel(root, left, top) != DARK_GREY:
            check(program.child.running(), "the program ended: " + program.child.describe())
            check(time.monotonic() < deadline, "no picture within 5 s")
            time.sleep(0.0005)
        first_picture = time.monotonic() - started
        program.wait_window()
        program.focus()
        time.sleep(0.2)  # let it run frames, as a user would
        pressed = time.monotonic()
        screen.fake_key(keycode, True)
        screen.fake_key(keycode, False)
        status = program.child.wait_exit(3.0)
        check(status == 0, "after the key: " + program.child.describe())
        return first_picture, program.child.exited_at - pressed
    finally:
        program.child.kill()


def frozen_signal_run(x, binary):
    """Seconds from SIGTERM to the exit while the X server does not answer."""
    program = flyswarm.started_program(x, binary)
    try:
        time.sleep(0.2)
        os.kill(x.server.pid, signal.SIGSTOP)
        try:
            time.sleep(0.1)
            sent = time.monotonic()
            os.kill(program.child.pid, signal.SIGTERM)
            status = program.child.wait_exit(children.DEADLINE)
        finally:
            os.kill(x.server.pid, signal.SIGCONT)
        check(status == 0, "after SIGTERM: " + program.child.describe())
        return program.child.exited_at - sent
    finally:
        program.child.kill()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--binary", required=True)
    parser.add_argument("--runs", type=int, default=10)
    parser.add_argument("--json", help="write the figures here")
    args = parser.parse_args()
    binary = os.path.abspath(args.binary)
    if not os.access(binary, os.X_OK):
        print(f"startup_exit.py: not an executable file: {binary}", file=sys.stderr)
        return 2
    try:
        with XServer() as x:
            screen = Screen(x.number)
            keycode = screen.keycode(0x61)  # the key 'a'
            # Where the window opens: the same place every run, so the border can be watched
            # from the moment the process starts.
            program = flyswarm.started_program(x, binary)
            root, left, top = screen.position(program.window)
            program.child.kill()
            time.sleep(0.2)
            runs = [one_run(x, screen, binary, root, left, top, keycode) for _ in range(args.runs)]
            screen.close()
            signals = [frozen_signal_run(x, binary) * 1000 for _ in range(args.runs)]
    except Failure as failure:
        print(f"startup_exit.py: {failure}", file=sys.stderr)
        return 1
    starts = [r[0] * 1000 for r in runs]
    exits = [r[1] * 1000 for r in runs]
    result = {
        "runs": args.runs,
        "start_to_first_picture_ms": {"median": statistics.median(starts), "min": min(starts),
                                      "max": max(starts)},
        "key_to_exit_ms": {"median": statistics.median(exits), "min": min(exits),
                           "max": max(exits)},
        "frozen_sigterm_to_exit_ms": {"median": statistics.median(signals), "min": min(signals),
                                      "max": max(signals)},
    }
    for name in ("start_to_first_picture_ms", "key_to_exit_ms", "frozen_sigterm_to_exit_ms"):
        f = result[name]
        print(f"{name:28} median {f['median']:6.1f}  min {f['min']:6.1f}  max {f['max']:6.1f}"
              f"  ({args.runs} runs)")
    if args.json:
        with open(args.json, "w") as out:
            json.dump(result, out, indent=2)
    return 0


if __name__ == "__main__":
    sys.exit(main())
