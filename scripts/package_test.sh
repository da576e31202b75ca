#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Debian package as a user gets it: builds it (scripts/build_deb.sh), checks it with lintian,
# installs it with apt-get, runs the installed programs (flyswarm in a private X server: its
# window opens with its icon, and a key ends it with status 0), checks the installed desktop
# entry, icons, manual pages and metadata, then purges it and checks that nothing is left.
#
# It installs and removes a package system-wide: run it only on a machine where that is meant
# (CI does, after ./test.sh). As root, or through sudo. Any flyswarm package already installed
# is purged first.
#   scripts/package_test.sh
set -euo pipefail
cd "$(dirname "$0")/.."

fail() { echo "package_test.sh: $*" >&2; exit 1; }
. scripts/private_x.sh
step() { echo "== package: $*"; }

scripts/setup.sh package
as_root=(env)
[ "$(id -u)" -eq 0 ] || as_root=(sudo env)
apt_get() { "${as_root[@]}" DEBIAN_FRONTEND=noninteractive apt-get -y -q "$@"; }

work=$(mktemp -d)
xvfb_pid='' program_pid='' installed=false
# A failed check still takes the package away again.
cleanup() {
    [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    if $installed; then
        apt_get remove --purge flyswarm >/dev/null 2>&1 || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

# Where the package puts files, and the files there before it came.
places=(/usr/games /usr/bin /usr/share/applications /usr/share/icons/hicolor /usr/share/man
        /usr/share/metainfo /usr/share/doc /usr/share/lintian/overrides /usr/share/flyswarm)
# A place that is not there yet (/usr/share/flyswarm before the package) makes find fail.
snapshot() { { find "${places[@]}" -path '*/flyswarm*' 2>/dev/null || true; } | LC_ALL=C sort; }

if dpkg-query -W -f='${Status}' flyswarm 2>/dev/null | grep -q 'installed'; then
    step "purging the flyswarm package installed before"
    apt_get remove --purge flyswarm >/dev/null
fi
snapshot >"$work/before"

step "building"
deb=$(scripts/build_deb.sh | tail -n 1)
deb=$(realpath "$deb")
version=$(dpkg-deb -f "$deb" Version)
project_version=$(sed -n 's/^project(flyswarm VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
[ "$version" = "$project_version" ] ||
    fail "the package is version '$version', CMakeLists.txt says '$project_version'"
echo "$deb: $(stat -c %s "$deb") bytes, installed size $(dpkg-deb -f "$deb" Installed-Size) KiB"
echo "Depends: $(dpkg-deb -f "$deb" Depends)"
dpkg-deb -f "$deb" Depends | grep -q 'libsdl2' || fail "Depends names no SDL library"
[ "$(dpkg-deb -f "$deb" Section)" = games ] || fail "the section is not games"

step "lintian"
# Errors and warnings fail; the tags left (information and pedantic) are shown.
lintian_status=0
lintian --display-info --pedantic --fail-on error,warning "$deb" >"$work/lintian" 2>&1 ||
    lintian_status=$?
grep -v 'root privileges' "$work/lintian" || true
[ "$lintian_status" -eq 0 ] || fail "lintian found errors or warnings (status $lintian_status)"

step "installing"
installed=true
apt_get install "$deb" >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "apt-get install failed"; }
dpkg-query -W -f='${Status} ${Version}\n' flyswarm

step "flyswarm-lab --version"
lab_version=$(/usr/bin/flyswarm-lab --version)
[ "$lab_version" = "flyswarm-lab $version" ] || fail "flyswarm-lab --version said '$lab_version'"
echo "$lab_version"

step "import flyswarm"
# From / and with no PYTHONPATH: the module found where Debian's python3 looks.
got=$(cd / && env -u PYTHONPATH /usr/bin/python3 -c 'import flyswarm; r = flyswarm.Run(21); r.step(100); print(r.frame, r.positions.shape[1], flyswarm.__file__)') ||
    fail "import flyswarm failed"
case "$got" in
    "100 2 /usr/lib/python3/dist-packages/flyswarm."*) echo "$got" ;;
    *) fail "import flyswarm gave '$got'" ;;
esac

step "the installed scripts"
# The plot script, run from the package alone, on the installed lab's own file.
(cd "$work" && /usr/bin/flyswarm-lab stats --seed 21 --frames 300 --every 10 --csv stats.csv &&
    /usr/share/flyswarm/plot.sh stats.csv stats.png) || fail "the installed plot.sh failed"
[ "$(identify -format '%m %wx%h' "$work/stats.png")" = "PNG 900x500" ] ||
    fail "the installed plot.sh drew no 900 x 500 picture"
for script in /usr/share/flyswarm/slurm/sweep.sh /usr/share/flyswarm/slurm/sweep.sbatch; do
    [ -x "$script" ] || fail "$script is not installed as a program"
done
echo "/usr/share/flyswarm/plot.sh and /usr/share/flyswarm/slurm/"

step "desktop entry, icons, manual pages, metadata"
desktop=/usr/share/applications/flyswarm.desktop
desktop-file-validate "$desktop" || fail "desktop-file-validate rejects $desktop"
grep -qx 'Exec=/usr/games/flyswarm' "$desktop" || fail "$desktop does not start /usr/games/flyswarm"
grep -qx 'Icon=flyswarm' "$desktop" || fail "$desktop names another icon"
for size in 32 64 128 256; do
    icon=/usr/share/icons/hicolor/${size}x${size}/apps/flyswarm.png
    got=$(identify -format '%m %wx%h' "$icon") || fail "$icon is no picture"
    [ "$got" = "PNG ${size}x${size}" ] || fail "$icon is $got"
done
echo "icons: 32, 64, 128 and 256 pixels square"
for page in 6/flyswarm 1/flyswarm-lab; do
    LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings "${page%/*}" "${page#*/}" >"$work/page" 2>"$work/man.err" ||
        fail "man ${page%/*} ${page#*/} failed: $(cat "$work/man.err")"
    [ -s "$work/man.err" ] && fail "man ${page%/*} ${page#*/} warns: $(cat "$work/man.err")"
    grep -q "$version" "$work/page" || fail "man ${page%/*} ${page#*/} does not show version $version"
done
echo "manual pages: flyswarm(6), flyswarm-lab(1)"
appstreamcli validate --no-net /usr/share/metainfo/*flyswarm*.metainfo.xml >/dev/null ||
    fail "appstreamcli rejects the installed metadata"

step "flyswarm in a private X server"
start_private_x "$work"

/usr/games/flyswarm >"$work/stdout" 2>"$work/stderr" </dev/null &
program_pid=$!
wait_for_window "$program_pid" "flyswarm"
# The title names the run's seed as soon as the run starts.
title=''
for _ in $(seq 100); do
    title=$(xdotool getwindowname "$window" 2>/dev/null) || true
    [[ "$title" == "flyswarm — seed "* ]] && break
    sleep 0.02
done
[[ "$title" == "flyswarm — seed "* ]] || fail "the window's title is '$title', without the seed"
echo "window title: $title"
# _NET_WM_ICON: width, height, then that many ARGB pixels.
icon=$(xprop -id "$window" -notype 32c _NET_WM_ICON)
case "$icon" in
    *"= 64, 64, "*) echo "window icon: 64 x 64" ;;
    *) fail "the window has no 64 x 64 icon: ${icon:0:80}" ;;
esac
press_key_and_wait "$window" "$program_pid"
[ -n "$status" ] || fail "flyswarm did not end within 5 s of a key"
program_pid=''
[ "$status" -eq 0 ] || fail "flyswarm ended with status $status after a key"
[ -s "$work/stdout" ] && fail "flyswarm printed: $(head -c 200 "$work/stdout")"
echo "a key ended flyswarm with status 0"
kill "$xvfb_pid" 2>/dev/null || true
xvfb_pid=''

step "purging"
apt_get remove --purge flyswarm >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "apt-get remove failed"; }
installed=false
dpkg-query -W -f='${Status}' flyswarm 2>/dev/null | grep -q 'installed' && fail "still installed"
snapshot >"$work/after"
if ! diff -u "$work/before" "$work/after"; then
    fail "files were left behind (+) or taken away (-)"
fi
[ -z "$(dpkg -L flyswarm 2>/dev/null)" ] || fail "dpkg still lists files of flyswarm"
# Every file the package brought is gone, whatever its name.
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^\./, "", $6); print $6 }' >"$work/packaged"
while IFS= read -r file; do
    [ ! -e "$file" ] || fail "$file is still there"
done <"$work/packaged"
echo "nothing of flyswarm is left: none of its $(wc -l <"$work/packaged") files"
echo "package: 1 passed, 0 failed"
