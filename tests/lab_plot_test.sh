#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# scripts/plot.sh on the lab's own CSV files, and a sweep split over GNU parallel, by seed range
# and concatenated, and by --shard and joined as the README shows: the same bytes as one sweep.
#   lab_plot_test.sh PATH/TO/flyswarm-lab PATH/TO/scripts
set -u
lab=$1 scripts=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"
fail=0
check() { if ! eval "$2"; then echo "FAILED: $1"; fail=1; else echo "ok: $1"; fi; }

# A PNG of the given size: the signature, then the IHDR's width and height.
png_size() { od -An -tx1 -j0 -N24 "$1" | tr -d ' \n'; }
is_png() { [ -s "$1" ] && [ "$(png_size "$1" | cut -c1-16)" = 89504e470d0a1a0a ] &&
           [ "$(png_size "$1" | cut -c33-48)" = "$2" ]; }

"$lab" stats --seed 21 --frames 400 --every 10 --csv stats.csv
"$lab" sweep --seeds 1..3 --frames 200 --hunger 0.5,0.9 --fear 0.1,0.5 --flies 50 --csv sweep.csv
"$scripts/plot.sh" stats.csv stats.png
check "a stats file gives a 900 x 500 PNG" "is_png stats.png 00000384000001f4"
"$scripts/plot.sh" sweep.csv sweep.png
check "a sweep file gives a 760 x 640 PNG" "is_png sweep.png 000002f800000280"

printf 'a,b\r\n1,2\r\n' >other.csv
"$scripts/plot.sh" other.csv other.png 2>err.txt
status=$?
check "another CSV file: status 2, one line, no picture" \
      "[ $status -eq 2 ] && [ \$(wc -l <err.txt) -eq 1 ] && [ ! -e other.png ]"
check "no picture left half-written" "[ -z \"\$(ls | grep -E 'png\\.')\" ]"

# Three parts, run by GNU parallel here (":" is this machine) as it would on others.
"$lab" sweep --seeds 1..7 --frames 150 --hunger 0.3,0.9 --csv whole.csv
parallel --will-cite --sshlogin 1/: --return part-{#}.csv \
    "$lab" sweep --seeds {} --frames 150 --hunger 0.3,0.9 --resume --csv part-{#}.csv \
    ::: 1..2 3..5 6..7
awk 'NR == 1 || FNR > 1' part-1.csv part-2.csv part-3.csv >joined.csv
check "the parts joined are the whole sweep" "cmp -s whole.csv joined.csv"

# The README's recipe: three shards over GNU parallel, then join.
parallel --will-cite --sshlogin 1/: --return shard-{}.csv \
    "$lab" sweep --seeds 1..7 --frames 150 --hunger 0.3,0.9 \
    --shard {}/3 --resume --csv shard-{}.csv ::: 1 2 3
"$lab" join shard-1.csv shard-2.csv shard-3.csv --csv shards.csv
check "the shards joined are the whole sweep" "cmp -s whole.csv shards.csv"

exit $fail
