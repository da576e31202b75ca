#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian package as a packager would: a Release build under /usr with Debian's
# hardening flags (dpkg-buildflags), no tests, then `cpack -G DEB`. Prints the package's path.
#   scripts/build_deb.sh [BUILD_DIR]      BUILD_DIR defaults to build-package
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build-package}
scripts/setup.sh deb >&2

export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)

cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
      -DBUILD_TESTING=OFF -DFLYSWARM_BENCH=OFF \
      -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" \
      -DCMAKE_MODULE_LINKER_FLAGS="$ldflags" >/dev/null
cmake --build "$dir" -j "${FLYSWARM_JOBS:-6}" >/dev/null
rm -f "$dir"/flyswarm_*.deb
(cd "$dir" && cpack -G DEB >/dev/null)
ls "$dir"/flyswarm_*.deb
