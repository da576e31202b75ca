#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes docs/watch.gif, the README's movie: ten seconds of one seeded run, every 12th of its
# first 3,000 frames at 25 pictures a second, written by flyswarm-lab record from build/.
#   scripts/watch_gif.sh [path/to/flyswarm-lab]
set -euo pipefail
cd "$(dirname "$0")/.."
lab=${1:-build/flyswarm-lab}
if [ ! -x "$lab" ]; then
    echo "watch_gif.sh: no $lab; build first (./run.sh or cmake --build build)" >&2
    exit 2
fi
"$lab" record --seed 12 --frames 3000 --every 12 --delay 40 --gif docs/watch.gif
echo "docs/watch.gif: $(stat -c %s docs/watch.gif) bytes"
