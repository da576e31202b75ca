#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The program and the lab in a browser page:
#   scripts/web.sh build [LAB]   builds the static folder build-web/site/ with Emscripten; LAB,
#                                a native flyswarm-lab, is what the web tests compare with
#                                (default build/flyswarm-lab)
#   scripts/web.sh serve [PORT]  builds, then serves build-web/site/ on 127.0.0.1 (default: a
#                                free port) and prints the URL; Ctrl-C stops it
#   scripts/web.sh shot          builds, then writes docs/lab.png, the README's picture of the
#                                lab page, as the "Save PNG" test takes it
# The folder is static and self-contained: copy it to any web host.
set -euo pipefail
cd "$(dirname "$0")/.."
# Debian's emscripten runs its JavaScript tools with node, which must find Debian's modules.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

build() {
    local lab=${1:-$PWD/build/flyswarm-lab}
    emcmake cmake -S . -B build-web -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_CROSSCOMPILING_EMULATOR=/usr/bin/node -DFLYSWARM_WERROR=ON -DFLYSWARM_LAB="$lab" \
        >/dev/null
    cmake --build build-web -j "${JOBS:-4}"
    echo "build-web/site/"
}

case "${1:-}" in
    build) build "${2:-}" ;;
    serve)
        build >/dev/null
        exec python3 "$PWD/scripts/serve_site.py" build-web/site "${2:-0}" ;;
    shot)
        build >/dev/null
        node tests/web/web_test.mjs --site build-web/site --npm build-web/npm \
            --lab "$PWD/build/flyswarm-lab" --shot "$PWD/docs/lab.png" -k lab_save_png ;;
    *) echo "web.sh: say 'build', 'serve' or 'shot', not '${1:-}'" >&2; exit 2 ;;
esac
