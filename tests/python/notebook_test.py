#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""docs/flyswarm.ipynb run top to bottom in Debian's Jupyter kernel: every code cell runs
without an error, and the cells that show a run show its picture, its movie and the plots.

    notebook_test.py NOTEBOOK   (PYTHONPATH: the folder that holds the module)
"""
import sys
import tempfile

import nbformat
from nbclient import NotebookClient


def main():
    notebook = nbformat.read(sys.argv[1], as_version=4)
    with tempfile.TemporaryDirectory() as folder:
        # execute() starts the kernel and shuts it down again, also when a cell fails.
        NotebookClient(notebook, timeout=600, kernel_name="python3",
                       resources={"metadata": {"path": folder}}).execute()
    failed = 0
    kinds = set()
    for number, cell in enumerate(notebook.cells):
        if cell.cell_type != "code":
            continue
        for output in cell.outputs:
            if output.output_type == "error":
                print(f"FAILED: cell {number}: {output.ename}: {output.evalue}")
                failed = 1
            kinds.update(output.get("data", {}).keys())
        if cell.execution_count is None:
            print(f"FAILED: cell {number} did not run")
            failed = 1
    for kind in ("image/png", "text/html"):
        if kind not in kinds:
            print(f"FAILED: no cell shows {kind}")
            failed = 1
    pictures = sum("image/png" in o.get("data", {}) for c in notebook.cells
                   if c.cell_type == "code" for o in c.outputs)
    if pictures < 4:  # the run, the walk, the two scenarios, the heat map
        print(f"FAILED: {pictures} pictures shown, not 4")
        failed = 1
    # The sweep's bar, at its end: the number of runs of the heat map's sweep.
    if not any("<progress" in o.get("data", {}).get("text/html", "") and "90 of 90 runs" in
               o["data"]["text/html"] for c in notebook.cells if c.cell_type == "code"
               for o in c.outputs):
        print("FAILED: no bar of the sweep's 90 runs")
        failed = 1
    print("notebook: every cell ran" if not failed else "notebook: failed")
    return failed


if __name__ == "__main__":
    sys.exit(main())
