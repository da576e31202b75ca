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

# Pixels of one colour in a PNG (ImageMagick).
pixels() { convert "$1" -format %c histogram:info:- | awk -v c="$2" '$0 ~ c { n += $1 } END { print n + 0 }'; }
# Pixels of any colour that is not a grey: the heat map's own.
coloured() {
    convert "$1" -format %c histogram:info:- |
        awk -F'[(,)]' '{ sub(/:.*/, "", $1) } $2 != $3 || $3 != $4 { n += $1 } END { print n + 0 }'
}

# A partial grid, as a sweep over drawn values makes (the README's multi-machine recipe): one
# box per measured cell, the rest left white.
"$lab" sweep --seeds 1..6 --frames 300 --flies 50 --csv drawn.csv
"$scripts/plot.sh" drawn.csv drawn.png 2>err.txt
check "a partial hunger x fear grid gives a heat map" \
      "is_png drawn.png 000002f800000280 && [ ! -s err.txt ]"
# Runs that never got there are grey and marked; cells never run stay white.
"$lab" sweep --seeds 1..2 --frames 0 --hunger 0.5 --fear 0.5 --csv never.csv
"$scripts/plot.sh" never.csv never.png
"$lab" sweep --seeds 1..2 --frames 0 --hunger 0.5,0.6 --fear 0.5 --start 40,40 --dung 40,40 \
    --csv reached.csv
"$scripts/plot.sh" reached.csv reached.png
check "a cell never reached is grey, the unmeasured rest white" \
      "[ \$(pixels never.png '#A0A0A0') -gt 2000 ] && [ \$(pixels never.png '#FFFFFF') -gt 400000 ] && [ \$(coloured never.png) -lt 100 ]"
check "cells reached at frame 0 are coloured, none grey (text edges aside)" \
      "[ \$(pixels reached.png '#A0A0A0') -lt 300 ] && [ \$(coloured reached.png) -gt 4000 ]"
# The colour bar spans the values drawn: the lowest cell alone has the palette's first colour
# and the highest alone its last, including the cells on the grid's edge (0.9).
"$lab" sweep --seeds 1..3 --frames 3000 --hunger 0.1,0.5,0.9 --fear 0.1,0.5,0.9 --flies 50 \
    --csv edges.csv
"$scripts/plot.sh" edges.csv edges.png 2>err.txt
low=$(pixels edges.png '#FFFFD9') high=$(pixels edges.png '#2C7FB8')
check "the colour range is the values' own: one cell at each end, no warning" \
      "[ $high -gt 1000 ] && [ $low -gt 1000 ] && [ $low -lt $((high * 3 / 2)) ] && [ ! -s err.txt ]"
# A sweep over flies, or over a point, is drawn as curves against the varied value.
"$lab" sweep --seeds 1..3 --frames 300 --flies 10,50,200 --hunger 0.9 --csv flies.csv
"$scripts/plot.sh" flies.csv flies.png
check "a sweep over flies gives a 900 x 500 PNG" "is_png flies.png 00000384000001f4"
"$lab" sweep --seeds 1..3 --frames 300 --dung 100,100 --dung 300,300 --flies 30 --crlf \
    --csv dung.csv
"$scripts/plot.sh" dung.csv dung.png
check "a sweep over the dung, CRLF rows, gives a 900 x 500 PNG" "is_png dung.png 00000384000001f4"

# Anything else is refused with one line and status 2, and no picture.
printf 'a,b\r\n1,2\r\n' >other.csv
"$lab" sweep --seeds 1..2 --frames 10 --flies 5,6 --dung 9,9 --dung 8,8 --csv two.csv
"$lab" trace --seed 1 --frames 2 --csv trace.csv
"$lab" sweep --seeds 1..2 --frames 10 --hunger 0.5,0.6 --flies 5,6 --csv mixed.csv
head -n 1 stats.csv >empty.csv
for refused in other two trace mixed empty; do
    "$scripts/plot.sh" $refused.csv $refused.png 2>err.txt
    status=$?
    check "$refused: status 2, one line, no picture" \
          "[ $status -eq 2 ] && [ \$(wc -l <err.txt) -eq 1 ] && [ ! -e $refused.png ]"
done
help=$("$scripts/plot.sh" --help 2>err.txt)
help_status=$?
check "--help: the usage on standard output, status 0" \
      "[ $help_status -eq 0 ] && [ ! -s err.txt ] && grep -q 'plot.sh stats.csv out.png' <<<\"\$help\""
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
