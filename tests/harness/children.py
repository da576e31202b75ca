# SPDX-License-Identifier: MIT
"""Children of the tests that leave nothing behind: each starts in a session of its own, and its
whole group is killed on any way out of the test (a timeout, a failed assertion, an exception);
what the test captures of its output is capped, so that a runaway writer fails its test instead
of filling the disk or the memory."""
import contextlib
import ctypes
import os
import resource
import select
import selectors
import signal
import subprocess
import tempfile
import time

from . import keeper

POLL = 0.02
# How long a test waits for what it needs: far beyond what any machine takes, so that a busy one
# still passes. The tests assert what happens, never how fast; speeds are bench/'s figures.
DEADLINE = 20.0
# What a test captures of a child's output at most: a runaway writer fails its test, it does not
# fill the disk.
OUTPUT_LIMIT = 64 << 20


class Failure(Exception):
    """A test's verdict that the program misbehaved (or a tool it relies on is missing)."""


def check(condition, message):
    """message: the text, or a function that makes it (called only on failure)."""
    if not condition:
        raise Failure(message() if callable(message) else message)


# Processes: every child dies with the test, and none inherits an ignored SIGINT or SIGTERM.

_LIBC = ctypes.CDLL(None, use_errno=True)
_PR_SET_PDEATHSIG = 1


def _child_setup():
    _LIBC.prctl(_PR_SET_PDEATHSIG, signal.SIGKILL, 0, 0, 0)
    resource.setrlimit(resource.RLIMIT_FSIZE, (OUTPUT_LIMIT, OUTPUT_LIMIT))
    signal.pthread_sigmask(signal.SIG_UNBLOCK, {signal.SIGINT, signal.SIGTERM, signal.SIGHUP})
    for number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGPIPE):
        signal.signal(number, signal.SIG_DFL)


def _child_setup_without_standard_descriptors():
    """As a parent that closed standard input, output and error may start the program."""
    _child_setup()
    for fd in (0, 1, 2):
        os.close(fd)


def _child_setup_ignoring_sigint():
    """As a shell starts a background job: SIGINT ignored."""
    _child_setup()
    signal.signal(signal.SIGINT, signal.SIG_IGN)


class Child:
    """A started process with its output in files, and a descriptor that shows its exit."""

    def __init__(self, argv, env, pass_fds=(), ignore_sigint=False, stdout=None, setup=None,
                 stderr=None):
        self.argv = argv
        self.out = tempfile.TemporaryFile()
        self.err = tempfile.TemporaryFile()
        if setup is None:
            setup = _child_setup_ignoring_sigint if ignore_sigint else _child_setup
        try:
            self.proc = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL,
                                         stdout=self.out if stdout is None else stdout,
                                         stderr=self.err if stderr is None else stderr,
                                         pass_fds=pass_fds,
                                         preexec_fn=setup, start_new_session=True)
        except OSError as error:
            raise Failure(f"cannot start {argv[0]}: {error}") from error
        self.pid = self.proc.pid
        keeper.hold_session(self.pid)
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
        if self.exited_at is None:  # reaped by an earlier poll: no later than now
            self.exited_at = time.monotonic()
        return self.proc.returncode

    def stdout(self):
        self.out.seek(0)
        return self.out.read(OUTPUT_LIMIT)

    def stderr(self):
        self.err.seek(0)
        return self.err.read(OUTPUT_LIMIT)

    def describe(self):
        status = self.proc.poll()
        text = f"{os.path.basename(self.argv[0])} (pid {self.pid}): "
        text += "still running" if status is None else f"exit status {status}"
        text += f", stdout {self.stdout()!r}"
        err = self.stderr().decode(errors="replace").strip()
        if err:
            text += "\n    stderr: " + err[-1500:].replace("\n", "\n    stderr: ")
        return text

    def kill(self, grace=0.0):
        """Ends the child's whole session (it leads its own): with SIGTERM first and up to
        `grace` seconds to finish, when grace is given, then SIGKILL."""
        if self.proc.poll() is not None:
            return
        for number, wait in ((signal.SIGTERM, grace), (signal.SIGKILL, DEADLINE)):
            if number == signal.SIGTERM and grace <= 0:
                continue
            try:
                os.killpg(self.pid, number)
                os.kill(self.pid, signal.SIGCONT)  # a stopped process takes no SIGTERM
            except ProcessLookupError:
                pass
            if self.wait_exit(wait) is not None:
                return
        self.proc.wait(DEADLINE)

    def close(self, grace=0.0):
        self.kill(grace)
        # What the child started in its session may outlive it: that goes too.
        with contextlib.suppress(ProcessLookupError):
            os.killpg(self.pid, signal.SIGKILL)
        keeper.release_session(self.pid)
        os.close(self.pidfd)
        self.out.close()
        self.err.close()


def without_display_env():
    return {k: v for k, v in os.environ.items()
            if k not in ("DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR", "SDL_VIDEODRIVER")}


def exit_latency(child, since, timeout=DEADLINE):
    """The exit status and the seconds from `since` to the exit, or (None, None)."""
    status = child.wait_exit(since + timeout - time.monotonic())
    if status is None:
        return None, None
    return status, child.exited_at - since


def descriptor_targets(pid):
    """What descriptors 0, 1 and 2 of a process are open on."""
    return [os.readlink(f"/proc/{pid}/fd/{fd}") if os.path.exists(f"/proc/{pid}/fd/{fd}")
            else None for fd in (0, 1, 2)]


# ---------------------------------------------------------------------------------------------
# Children run to their end, their output read into memory up to the cap.

class OutputTooLarge(AssertionError):
    pass


def kill_group(process):
    """SIGKILL to the child's whole session (its own process group), also what is left of it
    after the child ended, then reaps the child."""
    with contextlib.suppress(ProcessLookupError):
        os.killpg(process.pid, signal.SIGKILL)
    process.wait()


class Started:
    """A child started in its own session, its standard output and error read into memory up
    to OUTPUT_LIMIT together. Use it with `with`: leaving the block kills what is left."""

    def __init__(self, argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE, **options):
        self.argv = argv
        self.process = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=stdout,
                                        stderr=stderr, start_new_session=True, **options)
        self.pid = self.process.pid
        keeper.hold_session(self.pid)
        self.out, self.err = bytearray(), bytearray()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        kill_group(self.process)
        keeper.release_session(self.pid)
        for stream in (self.process.stdout, self.process.stderr):
            if stream is not None:
                stream.close()

    def send_signal(self, number):
        self.process.send_signal(number)

    def communicate(self, timeout):
        """Reads both outputs to their end and waits for the exit: (stdout, stderr). Kills the
        group and raises subprocess.TimeoutExpired past the timeout, OutputTooLarge past the
        limit."""
        deadline = time.monotonic() + timeout
        streams = {s: b for s, b in ((self.process.stdout, self.out),
                                     (self.process.stderr, self.err)) if s is not None}
        with selectors.DefaultSelector() as selector:
            for stream in streams:
                selector.register(stream, selectors.EVENT_READ)
            while selector.get_map():
                left = deadline - time.monotonic()
                if left <= 0:
                    kill_group(self.process)
                    raise subprocess.TimeoutExpired(self.argv, timeout)
                for key, _ in selector.select(left):
                    chunk = os.read(key.fileobj.fileno(), 1 << 16)
                    if not chunk:
                        selector.unregister(key.fileobj)
                        continue
                    streams[key.fileobj] += chunk
                    if len(self.out) + len(self.err) > OUTPUT_LIMIT:
                        kill_group(self.process)
                        raise OutputTooLarge(f"{self.argv[0]} wrote more than "
                                             f"{OUTPUT_LIMIT >> 20} MiB")
        try:
            self.process.wait(max(deadline - time.monotonic(), 0))
        except subprocess.TimeoutExpired:
            kill_group(self.process)
            raise
        return bytes(self.out), bytes(self.err)

    @property
    def returncode(self):
        return self.process.returncode


def run(argv, timeout, **options):
    """As subprocess.run(argv, capture_output=True, timeout=timeout), with the child in its own
    session, killed with its group on any way out, and its output capped."""
    with Started(argv, **options) as child:
        out, err = child.communicate(timeout)
        return subprocess.CompletedProcess(argv, child.returncode, out, err)
