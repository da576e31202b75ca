#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Plots a flyswarm-lab CSV file as a PNG with gnuplot (Debian's gnuplot-nox):
#   scripts/plot.sh stats.csv out.png   reached flies and mean distance to the dung over frames
#   scripts/plot.sh sweep.csv out.png   a sweep over hunger and fear: a heat map of the median
#                                       half_reached, one box per measured cell; a sweep over
#                                       flies or a point: the medians against the varied value
# The kind of file is told by its columns. Anything else (a trace, a sweep that varies two
# things other than hunger and fear) is refused: exit status 2, with one line.
set -euo pipefail

fail() { echo "plot.sh: $*" >&2; exit 2; }
if [ "${1:-}" = --help ] || [ "${1:-}" = -h ]; then
    # The comment at the top of this file, without its licence line.
    sed -n '3,/^set -euo/{/^#/s/^# \{0,1\}//p}' "$0"
    exit 0
fi
[ $# -eq 2 ] || fail "usage: scripts/plot.sh IN.csv OUT.png"
in=$1 out=$2
[ -r "$in" ] && [ -f "$in" ] || fail "cannot read $in"
command -v gnuplot >/dev/null || fail "gnuplot is missing (apt-get install gnuplot-nox)"
header=$(head -n 1 "$in" | tr -d '\r')
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Rows without their header, LF or CRLF alike.
tr -d '\r' <"$in" | tail -n +2 >"$work/rows.csv"
[ -s "$work/rows.csv" ] || fail "$in holds no rows"

# Column numbers by name, so that the plots do not depend on the column order.
column() {
    awk -F, -v name="$1" '{ for (i = 1; i <= NF; i++) if ($i == name) print i; exit }' <<<"$header"
}
has() { [ -n "$(column "$1")" ]; }

# The median of each group: a run that never got there counts as later than any that did, and
# half way between a frame and "never" is still never. Reads "group value" lines (value empty
# for never), writes "group median" lines, with "never" for a median that never came.
medians() {
    awk '
        { count[$1]++; value[$1, count[$1]] = ($2 == "") ? 1e18 : $2 + 0 }
        END {
            for (key in count) {
                c = count[key]
                for (i = 1; i <= c; i++) s[i] = value[key, i]
                for (i = 2; i <= c; i++) {
                    x = s[i]
                    for (j = i - 1; j >= 1 && s[j] > x; j--) s[j + 1] = s[j]
                    s[j + 1] = x
                }
                if (c % 2 == 1) m = s[(c + 1) / 2]
                else if (s[c / 2 + 1] >= 1e18) m = 1e18
                else m = (s[c / 2] + s[c / 2 + 1]) / 2
                print key, (m >= 1e18 ? "never" : m), c
            }
        }'
}

plot_stats() {
    f=$(column frame) r=$(column reached) m=$(column mean_dung)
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
}

# What the sweep varies by choice: the names in its overridden column that take more than one
# value. Drawn values vary from seed to seed and are not a choice.
varied() {
    local o=$(column overridden)
    awk -F, -v o="$o" -v header="$header" '
        BEGIN {
            n = split(header, names, ",")
            for (i = 1; i <= n; i++) at[names[i]] = i
        }
        {
            k = split($o, chosen, " ")
            for (i = 1; i <= k; i++) {
                name = chosen[i]
                point = name == "start" || name == "dung" || name == "eater"
                v = point ? $(at[name "_x"]) "," $(at[name "_y"]) : $(at[name])
                if (!((name, v) in seen)) { seen[name, v] = 1; values[name]++ }
            }
        }
        END { for (name in values) if (values[name] > 1) print name }' "$work/rows.csv" | sort
}

plot_heat_map() {
    h=$(column hunger) fe=$(column fear) half=$(column half_reached) n=$(column frames)
    awk -F, -v h="$h" -v fe="$fe" -v half="$half" '{ print $h "," $fe, $half }' \
        "$work/rows.csv" | medians | tr ',' ' ' >"$work/cells.txt"
    frames=$(awk -F, -v n="$n" 'NR == 1 { print $n }' "$work/rows.csv")
    runs=$(awk '{ if (min == "" || $4 < min) min = $4 } END { print min }' "$work/cells.txt")
    awk '$3 != "never"' "$work/cells.txt" >"$work/measured.txt"
    awk '$3 == "never"' "$work/cells.txt" >"$work/never.txt"
    # The colour range is that of the values drawn, set here rather than left to gnuplot's
    # autoscaling, which misses the cells on the edge of the grid; one value alone gets a range
    # around it, so that gnuplot has one to draw.
    cbrange=$(awk 'NR == 1 || $3 < lo { lo = $3 } NR == 1 || $3 > hi { hi = $3 }
                   END { if (NR == 0) exit
                         if (lo == hi) { lo -= 1; hi += 1 }
                         print "set cbrange [" lo ":" hi "]" }' "$work/measured.txt")
    # Each measured cell is one box 0.1 wide, centred on its tenths; the rest stays blank.
    plots=()
    [ -s "$work/measured.txt" ] && plots+=(
        "\"$work/measured.txt\" using 1:2:(0.05):(0.05):3 with boxxyerror fc palette notitle"
        "\"$work/measured.txt\" using 1:2:(sprintf(\"%.0f\", \$3)) with labels font \",9\" notitle")
    [ -s "$work/never.txt" ] && plots+=(
        "\"$work/never.txt\" using 1:2:(0.05):(0.05) with boxxyerror fc rgb \"#a0a0a0\" title \"never\""
        "\"$work/never.txt\" using 1:2:(\"never\") with labels font \",9\" notitle")
    plots+=("keyentry with boxes fc rgb \"white\" fs solid border lc rgb \"black\" title \"not measured\"")
    local IFS=,
    gnuplot <<GNUPLOT
set terminal pngcairo size 760,640 font ",11"
set output "$work/plot.png"
set title "Median frame at which half the flies had reached the dung\n(at least $runs runs a cell; never: not within $frames frames)"
set xlabel "hunger"
set ylabel "fear"
set xrange [0.05:0.95]
set yrange [0.05:0.95]
set xtics 0.1
set ytics 0.1
set cblabel "frame"
$cbrange
set style fill solid 1.0 border lc rgb "white"
set key outside bottom center horizontal
# Light colours keep the labels readable.
set palette defined (0 "#ffffd9", 0.33 "#c7e9b4", 0.66 "#7fcdbb", 1 "#2c7fb8")
set size square
plot ${plots[*]}
GNUPLOT
}

# Medians of half_reached and most_reached against the one varied value, in the order of the
# file (the order of the command line's values). A median that never came is drawn at the top.
plot_curves() {
    local what=$1
    half=$(column half_reached) most=$(column most_reached) n=$(column frames)
    if [ "$what" = flies ]; then
        key="\$$(column flies)"
    else
        key="\$$(column "${what}_x") \",\" \$$(column "${what}_y")"
    fi
    awk -F, "{ print $key }" "$work/rows.csv" | awk '!seen[$0]++' >"$work/order.txt"
    for result in half most; do
        awk -F, -v r="${!result}" "{ print $key, \$r }" "$work/rows.csv" | medians \
            >"$work/$result.txt"
    done
    frames=$(awk -F, -v n="$n" 'NR == 1 { print $n }' "$work/rows.csv")
    # One line per value: its place, its label, and each median (NaN: never) and never mark.
    awk -v frames="$frames" '
        FILENAME ~ /order/ { order[++count] = $1; next }
        FILENAME ~ /half/ { half[$1] = $2; runs = $3; next }
        { most[$1] = $2 }
        END {
            for (i = 1; i <= count; i++) {
                v = order[i]
                printf "%d %s %s %s %s %s\n", i, v,
                    half[v] == "never" ? "NaN" : half[v], half[v] == "never" ? frames : "NaN",
                    most[v] == "never" ? "NaN" : most[v], most[v] == "never" ? frames : "NaN"
            }
        }' "$work/order.txt" "$work/half.txt" "$work/most.txt" >"$work/curves.txt"
    if [ "$what" = flies ]; then
        x='2' xlabel='flies' xtics=''
    else
        x='1' xlabel="$what (x,y)" xtics='set xtics rotate by -30'
        xtics="$xtics; set xrange [0.5:$(wc -l <"$work/curves.txt").5]"
    fi
    gnuplot <<GNUPLOT
set terminal pngcairo size 900,500 font ",11"
set output "$work/plot.png"
set title "Median frames until half and nine tenths of the flies had reached the dung\n(never: not within $frames frames, drawn at the top)"
set xlabel "$xlabel"
set ylabel "frame"
set yrange [0:$frames * 1.05]
set grid
set key outside bottom center horizontal
$xtics
plot "$work/curves.txt" using $x:3$([ "$x" = 1 ] && echo ':xtic(2)') with linespoints lw 2 pt 7 title "half", \
     "" using $x:5 with linespoints lw 2 pt 5 title "nine tenths", \
     "" using $x:4 with points pt 6 ps 2 lc rgb "#a0a0a0" title "never", \
     "" using $x:6 with points pt 6 ps 2 lc rgb "#a0a0a0" notitle
GNUPLOT
}

if has frame && has reached && has mean_dung && ! has fly; then
    plot_stats
elif has half_reached && has most_reached && has hunger && has fear && has overridden; then
    mapfile -t chosen < <(varied)
    others=()
    for name in "${chosen[@]}"; do
        [ "$name" = hunger ] || [ "$name" = fear ] || others+=("$name")
    done
    if [ ${#others[@]} -eq 0 ]; then
        plot_heat_map
    elif [ ${#others[@]} -eq 1 ] && [ ${#chosen[@]} -eq 1 ]; then
        plot_curves "${others[0]}"
    else
        fail "$in varies ${chosen[*]}: a plot shows hunger x fear, or one of flies, start, dung and eater"
    fi
elif has fly; then
    fail "$in is a trace: follow its flies with your own tools (one row per fly and frame)"
else
    fail "$in is neither a stats nor a sweep CSV file (its header: ${header:0:40})"
fi
# Written whole or not at all, like the lab's own files: renamed into place beside the target.
partial=$(mktemp "$out.XXXXXX")
cat "$work/plot.png" >"$partial"
chmod "$(printf %o $(( 0666 & ~0$(umask) )))" "$partial"
mv "$partial" "$out"
