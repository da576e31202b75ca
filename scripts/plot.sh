#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Plots a flyswarm-lab CSV file as a PNG with gnuplot (Debian's gnuplot-nox):
#   scripts/plot.sh stats.csv out.png   reached flies and mean distance to the dung over frames
#   scripts/plot.sh sweep.csv out.png   heat map of the median half_reached over hunger x fear
# The kind of file is told by its header. Exit status 2 for bad input, with one line.
set -euo pipefail

fail() { echo "plot.sh: $*" >&2; exit 2; }
[ $# -eq 2 ] || fail "usage: scripts/plot.sh IN.csv OUT.png"
in=$1 out=$2
[ -r "$in" ] || fail "cannot read $in"
command -v gnuplot >/dev/null || fail "gnuplot is missing (apt-get install gnuplot-nox)"
header=$(head -n 1 "$in" | tr -d '\r')
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Column numbers by name, so that the plots do not depend on the column order.
column() {
    awk -F, -v name="$1" 'NR == 1 { sub(/\r$/, ""); for (i = 1; i <= NF; i++) if ($i == name) print i; exit }' "$in"
}

case "$header" in
frame,*)
    f=$(column frame) r=$(column reached) m=$(column mean_dung)
    [ -n "$f" ] && [ -n "$r" ] && [ -n "$m" ] || fail "$in lacks frame, reached or mean_dung"
    tr -d '\r' <"$in" | tail -n +2 >"$work/rows.csv"
    gnuplot <<GNUPLOT
set terminal pngcairo size 900,500 font ",11"
set output "$work/plot.png"
set datafile separator ","
set title "Flies that have reached the dung, and their mean distance from it"
set xlabel "frame"
set ylabel "flies that have reached the dung"
set y2label "mean distance from the dung (px)"
set ytics nomirror
set y2tics
set yrange [0:*]
set y2range [0:*]
set key center right
set grid
plot "$work/rows.csv" using $f:$r with lines lw 2 title "reached" axes x1y1, \
     "" using $f:$m with lines lw 2 title "mean distance" axes x1y2
GNUPLOT
    ;;
seed,*)
    h=$(column hunger) fe=$(column fear) half=$(column half_reached) n=$(column frames)
    [ -n "$h" ] && [ -n "$fe" ] && [ -n "$half" ] && [ -n "$n" ] ||
        fail "$in lacks hunger, fear, half_reached or frames"
    # One line per hunger x fear cell: hunger, fear, median (NaN when the median run never got
    # there), its label, and the number of runs. A run that never got there counts as later
    # than any that did.
    tr -d '\r' <"$in" | awk -F, -v h="$h" -v fe="$fe" -v half="$half" -v n="$n" '
        NR == 1 { next }
        {
            key = $h "," $fe
            v = ($half == "") ? 1e18 : $half + 0
            count[key]++
            value[key, count[key]] = v
            frames = $n
        }
        END {
            for (key in count) {
                c = count[key]
                for (i = 1; i <= c; i++) s[i] = value[key, i]
                for (i = 2; i <= c; i++) {
                    x = s[i]
                    for (j = i - 1; j >= 1 && s[j] > x; j--) s[j + 1] = s[j]
                    s[j + 1] = x
                }
                # Half way between a frame and "never" is still never.
                if (c % 2 == 1) m = s[(c + 1) / 2]
                else if (s[c / 2 + 1] >= 1e18) m = 1e18
                else m = (s[c / 2] + s[c / 2 + 1]) / 2
                split(key, hf, ",")
                if (m >= 1e18) print hf[1], hf[2], "NaN", "never", c
                else print hf[1], hf[2], m, sprintf("%.0f", m), c
            }
            print frames > "/dev/stderr"
        }' 2>"$work/frames.txt" | sort -n -k2,2 -k1,1 >"$work/cells.txt"
    [ -s "$work/cells.txt" ] || fail "$in holds no runs"
    frames=$(cat "$work/frames.txt")
    runs=$(awk '{ if (min == "" || $5 < min) min = $5 } END { print min }' "$work/cells.txt")
    gnuplot <<GNUPLOT
set terminal pngcairo size 760,640 font ",11"
set output "$work/plot.png"
set title "Median frame at which half the flies had reached the dung\n(at least $runs runs a cell; 'never': not within $frames frames)"
set xlabel "hunger"
set ylabel "fear"
set xrange [0.05:0.95]
set yrange [0.05:0.95]
set xtics 0.1
set ytics 0.1
set cblabel "frame"
# Light colours keep the labels readable; grey shows through where the median run never got there.
set palette defined (0 "#ffffd9", 0.33 "#c7e9b4", 0.66 "#7fcdbb", 1 "#2c7fb8")
set object 1 rectangle from graph 0,0 to graph 1,1 behind fillcolor rgb "#d0d0d0" fillstyle solid noborder
set view map
set size square
plot "$work/cells.txt" using 1:2:3 with image notitle, \
     "" using 1:2:4 with labels font ",9" notitle
GNUPLOT
    ;;
*) fail "$in is neither a stats nor a sweep CSV file (its header: ${header:0:40})" ;;
esac
# Written whole or not at all, like the lab's own files: renamed into place beside the target.
partial=$(mktemp "$out.XXXXXX")
cat "$work/plot.png" >"$partial"
chmod "$(printf %o $(( 0666 & ~0$(umask) )))" "$partial"
mv "$partial" "$out"
