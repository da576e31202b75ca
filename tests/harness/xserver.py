# SPDX-License-Identifier: MIT
"""A private X server for each test."""
import contextlib
import os
import select
import socket
import time

import subprocess

from .children import DEADLINE, Child, Failure, _child_setup, check
from .picture import SCREEN_SIZE


class XServer:
    """A private Xvfb: it picks a free display and writes its number when it is ready."""

    def __init__(self, start_timeout=DEADLINE, screen=f"{SCREEN_SIZE[0]}x{SCREEN_SIZE[1]}x24"):
        self.children = []
        read_end, write_end = os.pipe()
        try:
            self.server = self._spawn(
                ["Xvfb", "-displayfd", str(write_end), "-screen", "0", screen,
                 "-nolisten", "tcp", "-noreset"],
                os.environ.copy(), pass_fds=(write_end,))
        finally:
            os.close(write_end)
        try:
            number = self._read_display_number(read_end, start_timeout)
        finally:
            os.close(read_end)
        self.number = number
        self.socket_id = self._socket_id()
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

    def spawn(self, argv, env=None, ignore_sigint=False, setup=None):
        child = Child(argv, self.env if env is None else env, ignore_sigint=ignore_sigint,
                      setup=setup)
        self.children.append(child)
        return child

    def run(self, argv, timeout=DEADLINE, input_bytes=None):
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
        """Ends every process started here; the server last, with SIGTERM so that it removes
        its socket and lock file. Only when it did not end of its own accord (a test killed it)
        are they removed here, and only while the socket is still the one it made: once the
        number is free again another test's server may take it at once, and a server started
        with -displayfd keeps no lock file."""
        for child in reversed(self.children):
            child.close(grace=DEADLINE if child is self.server else 0.0)
        self.children = []
        killed = self.server.proc.returncode is not None and self.server.proc.returncode < 0
        if killed and getattr(self, "socket_id", None) is not None \
                and self.socket_id == self._socket_id():
            for path in self.files():
                with contextlib.suppress(FileNotFoundError):
                    os.unlink(path)

    def files(self):
        """The socket of this server's display, and its lock file where it made one."""
        lock = f"/tmp/.X{self.number}-lock"
        return [f"/tmp/.X11-unix/X{self.number}"] + ([lock] if os.path.exists(lock) else [])

    def left_behind(self):
        """The files of this server still there after it ended: the socket while it is the one
        it made and nothing answers on it (another test's server may have the number by now).
        A server started with -displayfd makes no lock file."""
        path = f"/tmp/.X11-unix/X{self.number}"
        if self.socket_id is None or self._socket_id() != self.socket_id:
            return []
        probe = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        try:
            probe.connect(path)
            return []
        except OSError:
            return [path]
        finally:
            probe.close()

    def _socket_id(self):
        """Which file the display's socket is (device and inode), None when there is none."""
        try:
            status = os.stat(f"/tmp/.X11-unix/X{self.number}")
        except OSError:
            return None
        return (status.st_dev, status.st_ino)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
