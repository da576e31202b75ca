# SPDX-License-Identifier: MIT
"""What the tests and the benchmarks share to run the real programs: children in sessions of
their own with capped output (children), a private X server (xserver), a few raw X requests
(xclient), screenshots and the pictures read from them (screen), what the program shows
(picture, scenario), the program's window (program), a one-node Slurm cluster (cluster) and
the runner of the end-to-end cases (runner). No test file is imported as a library."""
