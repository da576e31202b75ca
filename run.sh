#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is missing, builds the program (Release, in build/) and runs it.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh run
# The build itself is quiet; a first one takes a few seconds. Said on standard error, so the
# program's own output stays alone on standard output.
echo "run.sh: building build/flyswarm (Release) ..." >&2
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DFLYSWARM_BENCH=OFF >/dev/null
cmake --build build --target flyswarm flyswarm-lab -j "$(nproc)" >/dev/null
echo "run.sh: starting build/flyswarm; any key in its window ends it" >&2
exec build/flyswarm
