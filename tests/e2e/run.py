#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""End-to-end tests of flyswarm and flyswarm-lab: the real binaries in a private (virtual) X
server, read back by screenshots. The cases are the rows of CASES in this folder's *_cases.py
files; adding a case is adding a row.

    run.py --binary build/flyswarm --lab build/flyswarm-lab
           --render build/tests/e2e/render_picture [-k NAME]
    run.py --list

The last line printed is "N passed, M failed"; the status is 1 when anything failed.
"""
import argparse
import os
import signal
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
# pylint: disable=wrong-import-position
from harness import keeper  # noqa: E402
from harness.runner import load_cases, run_cases, without_tools  # noqa: E402
from harness.scenario import Renderer  # noqa: E402


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n", 1)[0])
    parser.add_argument("--binary", help="the flyswarm program")
    parser.add_argument("--lab", help="flyswarm-lab")
    parser.add_argument("--render", help="the render_picture tool")
    parser.add_argument("-k", dest="select", default="",
                        help="run only the case of this name, or those whose name has this")
    parser.add_argument("--list", action="store_true", help="print the cases' names and stop")
    args = parser.parse_args()
    cases = load_cases(HERE)
    if args.list:
        print("\n".join(name for name, _ in cases))
        return 0
    tools = {}
    for name in ("binary", "lab", "render"):
        path = getattr(args, name)
        if path is None or not os.access(path, os.X_OK):
            print(f"not an executable file: --{name} {path}")
            print("0 passed, 1 failed")
            return 1
        tools[name] = os.path.abspath(path)
    status = without_tools()
    if status is not None:
        return status
    # Whatever ends this process, nothing it started outlives it.
    keeper.guard()
    signal.signal(signal.SIGTERM, keeper.exit_on_signal)
    tools["renderer"] = Renderer(tools.pop("render"))
    return run_cases(cases, args.select, tools)


if __name__ == "__main__":
    sys.exit(main())
