# SPDX-License-Identifier: MIT
"""Children of the tests that leave nothing behind: each starts in a session of its own, and its
whole group is killed on any way out of the test (a timeout, a failed assertion, an exception);
what the test captures of its output is capped, so that a runaway writer fails its test instead
of filling the disk or the memory."""
import os
import selectors
import signal
import subprocess
import time

# More than any test's child writes; beyond it the child is stopped and the test fails.
OUTPUT_LIMIT = 64 << 20


class OutputTooLarge(AssertionError):
    pass


def kill_group(process):
    """SIGKILL to the child's whole session (its own process group), then reaps the child."""
    if process.returncode is None:
        try:
            os.killpg(process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        process.wait()


class Started:
    """A child started in its own session, its standard output and error read into memory up
    to OUTPUT_LIMIT together. Use it with `with`: leaving the block kills what is left."""

    def __init__(self, argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE, **options):
        self.argv = argv
        self.process = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=stdout,
                                        stderr=stderr, start_new_session=True, **options)
        self.pid = self.process.pid
        self.out, self.err = bytearray(), bytearray()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        kill_group(self.process)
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
