# SPDX-License-Identifier: MIT
"""The runner of the end-to-end cases: a case is a row of a table (CASES in a tests/e2e/
*_cases.py file), named GROUP.NAME as CTest lists it; the runner gives each case the tools its
function asks for by name (binary, lab, renderer) and the row's own arguments, and prints PASS
or FAIL for each and "N passed, M failed"."""
import inspect
import os
import runpy
import shutil
import sys
import time
import traceback

from .children import Failure
from .screen import CONVERT

# The status CTest counts as a skip (SKIP_RETURN_CODE in e2e.cmake).
SKIPPED = 77


class Case:
    """A row: the function that runs the case, the row's arguments after the tools, and its
    name (the function's, unless the table names the row)."""

    def __init__(self, function, *arguments, name=None):
        self.function, self.arguments = function, arguments
        self.name = name or function.__name__

    def run(self, tools):
        wanted = [p for p in inspect.signature(self.function).parameters][:-len(self.arguments)
                                                                           or None]
        self.function(*(tools[name] for name in wanted), *self.arguments)


def load_cases(folder):
    """Every case of every *_cases.py in the folder, as (GROUP.NAME, case), in file order."""
    cases = []
    for file_name in sorted(n for n in os.listdir(folder) if n.endswith("_cases.py")):
        table = runpy.run_path(os.path.join(folder, file_name), run_name=file_name[:-3])
        cases += [(f"{table['GROUP']}.{case.name}", case) for case in table["CASES"]]
    names = [name for name, _ in cases]
    duplicates = sorted({name for name in names if names.count(name) > 1})
    if duplicates:
        raise SystemExit(f"cases named twice: {', '.join(duplicates)}")
    return cases


def run_cases(cases, select, tools):
    """Runs each case whose name is `select` (or, when none has that name, each whose name has
    it in it); prints PASS or FAIL for each and "N passed, M failed". The exit status: 0 when
    something ran and nothing failed."""
    passed = failed = 0
    exact = any(name == select for name, _ in cases)
    for name, case in cases:
        if (name != select) if exact else (select not in name):
            continue
        print(name, flush=True)
        started = time.monotonic()
        try:
            case.run(tools)
        except Failure as failure:
            failed += 1
            print(f"FAIL {name} ({time.monotonic() - started:.1f} s): {failure}")
        except Exception:  # a fault of the test itself still counts, with its trace
            failed += 1
            print(f"FAIL {name} ({time.monotonic() - started:.1f} s):")
            traceback.print_exc(file=sys.stdout)
        else:
            passed += 1
            print(f"PASS {name} ({time.monotonic() - started:.1f} s)")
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
