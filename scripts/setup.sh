#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian packages that are missing; configures nothing. Run by run.sh, test.sh,
# scripts/build_deb.sh and scripts/package_test.sh:
#   scripts/setup.sh run       what the build needs
#   scripts/setup.sh test      that, and what the tests and the web build need
#   scripts/setup.sh deb       what the build and the Debian package need
#   scripts/setup.sh package   all of these, and what checking the installed package needs
# Uses sudo when not root, and updates the package lists before installing anything.
set -euo pipefail

packages_for() {
    local build=(g++ cmake make libsdl2-dev libx11-dev zlib1g-dev console-setup-linux libpng-dev
                 libgif-dev libcli11-dev pybind11-dev python3-dev python3-numpy)
    local test=(libgtest-dev libbenchmark-dev xvfb xdotool x11-apps x11-xserver-utils x11-xkb-utils
                imagemagick python3 man-db
                desktop-file-utils appstream openbox weston gnuplot-nox parallel clang
                libclang-rt-14-dev clang-format slurmctld slurmd slurm-client munge pybind11-dev python3-dev
                python3-numpy python3-pytest python3-matplotlib python3-pil python3-pandas
                python3-nbclient python3-ipykernel)
    # The web build and its tests: Emscripten, node and npm, and the browsers they drive.
    local web=(emscripten binaryen nodejs chromium firefox-esr)
    command -v npm >/dev/null || web+=(npm)
    local deb=(dpkg-dev file pybind11-dev python3-dev)
    local package=(lintian x11-utils)
    case "$1" in
        run) echo "${build[@]}" ;;
        test) echo "${build[@]}" "${test[@]}" "${web[@]}" ;;
        deb) echo "${build[@]}" "${deb[@]}" ;;
        package) echo "${build[@]}" "${test[@]}" "${web[@]}" "${deb[@]}" "${package[@]}" ;;
        *) echo "setup.sh: say 'run', 'test', 'deb' or 'package', not '$1'" >&2; return 2 ;;
    esac
}

install_missing() {
    local wanted missing=() p
    wanted=$(packages_for "$1")
    for p in $wanted; do
        if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$p")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    # sudo resets the environment: env, run by sudo, sets DEBIAN_FRONTEND for apt-get itself.
    local run=(env)
    [ "$(id -u)" -eq 0 ] || run=(sudo env)
    "${run[@]}" apt-get update -q
    "${run[@]}" DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"
}

install_missing "${1:?say run, test, deb or package}"
