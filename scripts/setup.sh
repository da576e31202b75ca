#!/usr/bin/env bash
# Installs the Debian packages that are missing, then configures a build directory.
#   scripts/setup.sh run   the program's packages;   scripts/setup.sh test   those and the test tools
# Sourced by run.sh and test.sh; uses sudo when not root and updates the package lists first.
set -euo pipefail

packages_for() {
    local build=(g++ cmake make pkg-config libsdl2-dev libx11-dev zlib1g-dev console-setup-linux
                 libpng-dev libgif-dev libcli11-dev)
    local test=(libgtest-dev libbenchmark-dev xvfb xdotool x11-apps imagemagick libgl1-mesa-dri
                python3 openbox weston gnuplot-nox parallel)
    case "$1" in
        run) echo "${build[@]}" ;;
        test) echo "${build[@]}" "${test[@]}" ;;
        *) echo "setup.sh: say 'run' or 'test', not '$1'" >&2; return 2 ;;
    esac
}

install_missing() {
    local missing=()
    local p
    for p in $(packages_for "$1"); do
        if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$p")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" apt-get update -q
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q \
        "${missing[@]}"
}

install_missing "${1:?say run or test}"
