#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs a libFuzzer harness for a fixed number of inputs from a fixed seed, starting from the
# checked-in corpus; what it finds on the way goes to a temporary folder that is removed after.
# An input that fails is kept as crash-* in the folder the test ran in.
#   run_fuzzer.sh HARNESS RUNS CORPUS
set -eu
harness=$(readlink -f "$1")
corpus=$(readlink -f "$3")
work=$(mktemp -d "${TMPDIR:-/tmp}/flyswarm-fuzz.XXXXXX")
trap 'rm -rf "$work"' EXIT
"$harness" -runs="$2" -seed=1 -max_len=4096 -timeout=60 -rss_limit_mb=2048 \
    -print_final_stats=1 "$work" "$corpus"
