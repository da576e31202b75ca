#!/usr/bin/env bash
# Installs what is missing, builds the program (Release, in build/) and runs it.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh run
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DFLYSWARM_BENCH=OFF >/dev/null
cmake --build build --target flyswarm flyswarm-lab -j "$(nproc)" >/dev/null
exec build/flyswarm
