# SPDX-License-Identifier: MIT
"""The runner of the end-to-end cases: PASS or FAIL for each, and "N passed, M failed"."""
import os
import shutil
import sys
import time
import traceback

from .children import Failure
from .screen import CONVERT

# The status CTest counts as a skip (SKIP_RETURN_CODE in e2e.cmake).
SKIPPED = 77


def run_tests(tests, select, *arguments):
    """Runs each test whose name is `select` (or, when no test has that name, each whose name
    has it in it) with the arguments; prints PASS or FAIL for each and "N passed, M failed".
    The exit status: 0 when something ran and nothing failed."""
    passed = failed = 0
    exact = any(function.__name__ == select for function in tests)
    for function in tests:
        if (function.__name__ != select) if exact else (select not in function.__name__):
            continue
        print(f"{function.__name__}", flush=True)
        started = time.monotonic()
        try:
            function(*arguments)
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


def without_tools():
    """None when the X tools are all there. A packager's build may lack them: the tests are
    then skipped, with the reason (SKIPPED). CI has them all, so there a missing tool is a
    failure (1)."""
    missing = [tool for tool in ("Xvfb", "xdotool", "xwd") if shutil.which(tool) is None]
    missing += [] if os.access(CONVERT, os.X_OK) else [CONVERT]
    if not missing:
        return None
    print(f"missing {', '.join(missing)} (scripts/setup.sh test installs them)")
    if not os.environ.get("CI"):
        print("skipped: the end-to-end tests need these tools")
        return SKIPPED
    print("0 passed, 1 failed")
    return 1
