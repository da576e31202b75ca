#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is missing, builds the program, the lab and the Python module (Release, in
# build/; the module in build/python) and runs the program. With no display to open a window
# on, it says so and how to see a run without one, and builds nothing.
set -euo pipefail
cd "$(dirname "$0")"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    cat >&2 <<'TEXT'
run.sh: no display to open a window on (DISPLAY and WAYLAND_DISPLAY are both unset), so the
run.sh: program could only print its error line; nothing was built. Without a display, the
run.sh: companion flyswarm-lab draws a run into a picture or a movie:
run.sh:   scripts/setup.sh run && cmake -S . -B build -DCMAKE_BUILD_TYPE=Release &&
run.sh:   cmake --build build --target flyswarm-lab flyswarm_python -j"$(nproc)"
run.sh:   build/flyswarm-lab record --seed 12 --frames 3000 --png frame.png
TEXT
    exit 1
fi
scripts/setup.sh run
# The build itself is quiet; a first one takes a few seconds. Said on standard error, so the
# program's own output stays alone on standard output.
echo "run.sh: building build/flyswarm, build/flyswarm-lab and build/python (Release) ..." >&2
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DFLYSWARM_BENCH=OFF >/dev/null
cmake --build build --target flyswarm flyswarm-lab flyswarm_python -j "$(nproc)" >/dev/null
echo "run.sh: starting build/flyswarm; any key in its window ends it" >&2
status=0
build/flyswarm || status=$?
# The run is over in a moment on a fast machine: the way to see one at a human pace.
echo "run.sh: to watch a run at a human pace: build/flyswarm-lab watch" >&2
exit "$status"
