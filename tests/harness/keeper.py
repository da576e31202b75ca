# SPDX-License-Identifier: MIT
"""Nothing a test started outlives it, however the test ends: a failed case, an exception,
SIGTERM, or the SIGKILL that CTest sends when a test runs past its TIMEOUT.

guard() makes the test lead a session of its own, so that every child it starts without a
session of its own stays in it, and starts the keeper: a process of its own session, no
descendant of the test's, that waits for the test to end and then ends what is left, in this order:
  1. the commands noted (`scancel` of a cluster's jobs, then until `squeue` shows none);
  2. the processes noted by their id (a cluster's daemons): SIGTERM, then SIGKILL;
  3. every process whose environment holds a marker noted (a cluster's jobs);
  4. every process left in the test's session and in the sessions noted (the children that
     lead sessions of their own, as the harness starts them), and every process whose
     environment still names the test's registry (inherited from the test).
It says on standard error what it had to end. Run as `keeper.py -- COMMAND...` it guards a
command that is no Python test (a shell script) and then becomes it."""
import json
import os
import select
import signal
import subprocess
import sys
import tempfile
import time

# Where the records of the guarded test go (one JSON object a line); set by guard(), inherited
# by the test's children, so that a test started through `keeper.py --` notes into it too.
REGISTRY = "FLYSWARM_TEST_KEEPER"
# How long the keeper gives each step; beyond it, SIGKILL.
COMMAND_SECONDS = 30
UNTIL_EMPTY_SECONDS = 60
TERM_SECONDS = 10


def guard():
    """Makes this process the guarded test (once; a child of a guarded test is covered)."""
    if os.environ.get(REGISTRY):
        return
    try:
        os.setsid()
        scope = ["session", os.getpid()]
    except PermissionError:  # a group leader already, as a shell's job is: its group is its own
        scope = ["group", os.getpgrp()]
    fd, path = tempfile.mkstemp(prefix="flyswarm-keeper-")
    os.close(fd)
    os.environ[REGISTRY] = path
    argv = [sys.executable, os.path.abspath(__file__), "--keep", str(os.getpid()),
            json.dumps(scope), path]
    # Started twice over, so that it is no descendant of the test: CTest's timeout kills the
    # test's whole tree of descendants, and the keeper must outlive it.
    middle = os.fork()
    if middle == 0:
        try:
            os.setsid()
            if os.fork() == 0:
                null = os.open(os.devnull, os.O_RDWR)
                os.dup2(null, 0)
                os.dup2(null, 1)
                os.execv(sys.executable, argv)
        finally:
            os._exit(0)
    os.waitpid(middle, 0)


def exit_on_signal(number, _frame):
    """A SIGTERM handler: the test unwinds (its `with` and `finally` blocks end what they
    started), then the keeper ends the rest."""
    raise SystemExit(128 + number)


def _note(record):
    path = os.environ.get(REGISTRY)
    if not path:
        return
    fd = os.open(path, os.O_WRONLY | os.O_APPEND)
    try:
        os.write(fd, (json.dumps(record) + "\n").encode())
    finally:
        os.close(fd)


def hold_session(pid):
    """A child that leads its own session: the keeper ends that session after the test."""
    _note({"session": pid, "key": f"session {pid}"})


def release_session(pid):
    """The test has ended and reaped that child itself: its number may be another's soon."""
    release(f"session {pid}")


def hold_process(pid, key=None):
    """A daemon, ended by its id (SIGTERM first, so that it can clean up)."""
    _note({"process": pid, "key": key})


def hold_marker(name, value, key=None):
    """Every process whose environment holds NAME=VALUE belongs to the test."""
    _note({"marker": f"{name}={value}", "key": key})


def hold_command(argv, env=None, until_empty=None, key=None):
    """A command run after the test, in that environment (to cancel batch jobs); with
    until_empty, a command that is then run again until it prints nothing."""
    _note({"command": argv, "env": env, "until_empty": until_empty, "key": key})


def release(key):
    """What was noted under the key is done with: the test ended it itself."""
    _note({"forget": key})


# ---------------------------------------------------------------------------------------------
# The keeper itself

def _processes():
    """(pid, session, group, state) of every process."""
    found = []
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open(f"/proc/{name}/stat", "rb") as stat:
                fields = stat.read().rsplit(b")", 1)[1].split()
        except OSError:
            continue
        found.append((int(name), int(fields[3]), int(fields[2]), fields[0].decode()))
    return found


def _command_line(pid):
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as cmdline:
            return cmdline.read().replace(b"\0", b" ").decode(errors="replace").strip()
    except OSError:
        return "?"


def _say(text):
    try:
        print(f"keeper: {text}", file=sys.stderr, flush=True)
    except OSError:  # the test's reader is gone with it: the work goes on regardless
        pass


def _end(pids, why):
    for pid in pids:
        _say(f"ended pid {pid} ({_command_line(pid)[:160]}), {why}")
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass


def _run_commands(commands):
    for record in commands:
        env = os.environ if record["env"] is None else record["env"]
        try:
            subprocess.run(record["command"], env=env, capture_output=True,
                           timeout=COMMAND_SECONDS)
        except (OSError, subprocess.TimeoutExpired) as error:
            _say(f"{record['command'][0]}: {error}")
            continue
        if record["until_empty"]:
            deadline = time.monotonic() + UNTIL_EMPTY_SECONDS
            while time.monotonic() < deadline:
                try:
                    done = subprocess.run(record["until_empty"], env=env, capture_output=True,
                                          timeout=COMMAND_SECONDS)
                except (OSError, subprocess.TimeoutExpired):
                    break
                if done.returncode != 0 or not done.stdout.strip():
                    break
                time.sleep(0.2)


def _stop_by_id(pids):
    alive = []
    for pid in pids:
        try:
            os.kill(pid, signal.SIGTERM)
            os.kill(pid, signal.SIGCONT)
            alive.append(pid)
        except ProcessLookupError:
            pass
    deadline = time.monotonic() + TERM_SECONDS
    while alive and time.monotonic() < deadline:
        states = {pid: state for pid, _, _, state in _processes()}
        alive = [pid for pid in alive if states.get(pid, "Z") != "Z"]
        time.sleep(0.05)
    _end(alive, "a daemon of the test that did not end on SIGTERM")


def _marked(markers):
    marked = []
    for pid, _, _, state in _processes():
        if pid == os.getpid() or state == "Z":
            continue
        try:
            with open(f"/proc/{pid}/environ", "rb") as environ:
                variables = set(environ.read().split(b"\0"))
        except OSError:
            continue
        if any(marker.encode() in variables for marker in markers):
            marked.append(pid)
    return marked


def keep(test_pid, scope, path):
    try:
        pidfd = os.pidfd_open(test_pid)
    except ProcessLookupError:
        pidfd = None
    if pidfd is not None:
        select.select([pidfd], [], [])
        os.close(pidfd)
    records = []
    with open(path) as registry:
        for line in registry:
            if not line.endswith("\n"):  # a line cut by the test's death is no record
                continue
            record = json.loads(line)
            if "forget" in record:  # what was noted under the key until now
                records = [r for r in records if r.get("key") != record["forget"]]
            else:
                records.append(record)
    os.unlink(path)
    # A cluster's commands need its daemons: with one of them gone (killed with the test) they
    # could only wait for their own timeouts, and the marker below finds the jobs instead.
    alive = {pid for pid, _, _, state in _processes() if state != "Z"}
    broken = {r["key"] for r in records if "process" in r and r["process"] not in alive}
    _run_commands([r for r in records if "command" in r and r.get("key") not in broken])
    _stop_by_id([r["process"] for r in records if "process" in r])
    markers = [r["marker"] for r in records if "marker" in r]
    if markers:
        _end(_marked(markers), "its environment holds the test's marker")
    # The test's own: its session, when it could lead one (not a shell's job, whose group may
    # hold a pipeline's other commands), the sessions noted, and what inherited the registry.
    sessions = {r["session"] for r in records if "session" in r}
    if scope[0] == "session":
        sessions.add(scope[1])
    for _ in range(10):  # what was being forked meanwhile is found again
        left = {pid for pid, session, _, state in _processes()
                if state != "Z" and pid != os.getpid() and session in sessions}
        left |= set(_marked([f"{REGISTRY}={path}"]))
        if not left:
            return
        _end(sorted(left), "left behind by the test")
        time.sleep(0.05)


def main():
    if sys.argv[1:2] == ["--keep"]:
        keep(int(sys.argv[2]), json.loads(sys.argv[3]), sys.argv[4])
        return 0
    if sys.argv[1:2] == ["--"] and len(sys.argv) > 2:
        guard()
        os.execvp(sys.argv[2], sys.argv[2:])
    print("usage: keeper.py -- COMMAND [ARGUMENT...]", file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main())
