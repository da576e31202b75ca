#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# run.sh's first minutes, in a copy of it beside stand-ins for the set-up, CMake and the
# program: with no display it builds nothing and points to flyswarm-lab record; with one it
# runs the program, then points to flyswarm-lab watch and keeps the program's status.
#   run_sh_test.sh PATH/TO/run.sh
set -u
run_sh=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail=0
check() { if ! eval "$2"; then echo "FAILED: $1"; fail=1; else echo "ok: $1"; fi; }

mkdir -p "$dir/tree/scripts" "$dir/bin"
cp "$run_sh" "$dir/tree/run.sh"
# The stand-ins note that they ran; "cmake --build" makes the program, which ends with $STATUS.
printf '#!/bin/sh\necho setup >>"%s/ran"\n' "$dir" >"$dir/tree/scripts/setup.sh"
cat >"$dir/bin/cmake" <<STUB
#!/bin/sh
echo "cmake \$*" >>"$dir/ran"
if [ "\$1" = --build ]; then
    mkdir -p build
    printf '#!/bin/sh\necho program >>"$dir/ran"\nexit \${STATUS:-0}\n' >build/flyswarm
    chmod +x build/flyswarm
fi
STUB
chmod +x "$dir/tree/scripts/setup.sh" "$dir/bin/cmake"

for status in 0 3; do
    rm -f "$dir/ran"
    env PATH="$dir/bin:$PATH" DISPLAY=:99 STATUS=$status "$dir/tree/run.sh" >"$dir/out" 2>"$dir/err"
    got=$?
    check "with a display, status $status: the program ran after its build, its status kept" \
          "[ $got -eq $status ] && grep -q '^program$' '$dir/ran' && grep -q '^cmake --build.* flyswarm_python' '$dir/ran'"
    check "with a display, status $status: the last line points to watch" \
          "[ \"\$(tail -n 1 '$dir/err')\" = 'run.sh: to watch a run at a human pace: build/flyswarm-lab watch' ]"
done

rm -rf "$dir/ran" "$dir/tree/build"
env -u DISPLAY -u WAYLAND_DISPLAY PATH="$dir/bin:$PATH" "$dir/tree/run.sh" >"$dir/out" 2>"$dir/err"
got=$?
check "no display: status 1, nothing set up or built" \
      "[ $got -eq 1 ] && [ ! -e '$dir/ran' ] && [ ! -e '$dir/tree/build' ]"
check "no display: it says so and shows flyswarm-lab record" \
      "grep -q 'no display' '$dir/err' && grep -q 'flyswarm-lab record --seed' '$dir/err' && [ ! -s '$dir/out' ]"
exit $fail
