#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes the README's two plots from fixed seeds, and keeps their CSV files beside them:
#   docs/stats.csv, docs/stats.png   one run, seed 21, 10,000 frames
#   docs/sweep.csv, docs/sweep.png   seeds 1 to 20 x hunger 0.1 ... 0.9 x fear 0.1 ... 0.9, 499 flies
# Usage: scripts/readme_plots.sh [PATH/TO/flyswarm-lab]   (default build/flyswarm-lab)
set -euo pipefail
cd "$(dirname "$0")/.."
lab=${1:-build/flyswarm-lab}
tenths=0.1,0.2,0.3,0.4,0.5,0.6,0.7,0.8,0.9
"$lab" stats --seed 21 --frames 10000 --every 20 --csv docs/stats.csv
scripts/plot.sh docs/stats.csv docs/stats.png
"$lab" sweep --seeds 1..20 --frames 10000 --hunger "$tenths" --fear "$tenths" --flies 499 \
    --csv docs/sweep.csv
scripts/plot.sh docs/sweep.csv docs/sweep.png
