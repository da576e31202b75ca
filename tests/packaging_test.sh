#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The files a package is made of, checked with Debian's own tools before anything is installed:
#   packaging_test.sh desktop FILE          desktop-file-validate has nothing to say, and the
#                                           entry has its action "Watch at a human pace"
#   packaging_test.sh metainfo FILE         appstreamcli validate accepts it (no network), and
#                                           it declares the legend's mild language
#   packaging_test.sh man PAGE...           man --warnings finds nothing to warn about
#   packaging_test.sh links PAGE...         every relative link of the pages finds its file in
#                                           the source tree
#   packaging_test.sh install BUILD LIST    cmake --install puts exactly the files in LIST, and
#                                           every link of the installed README finds its
#                                           file, and --strip leaves no section Debian's tools
#                                           strip
# A missing tool skips the check (status 77) with its reason, except under CI, where it fails.
set -uo pipefail

need() {
    command -v "$1" >/dev/null && return 0
    echo "$1 is missing (scripts/setup.sh test installs it)"
    if [ -z "${CI:-}" ]; then
        echo "skipped"
        exit 77
    fi
    exit 1
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

case "${1:-}" in
    desktop)
        need desktop-file-validate
        out=$(desktop-file-validate "$2" 2>&1)
        status=$?
        [ -n "$out" ] && echo "$out"
        [ "$status" -eq 0 ] && [ -z "$out" ] || exit 1
        # The second action opens the lab's viewer, the way to see a run at all.
        grep -qx 'Actions=watch;' "$2" && grep -qx 'Name=Watch at a human pace' "$2" &&
            grep -q '^Name\[ru\]=Смотреть' "$2" && grep -q '^Exec=/.*/flyswarm-lab watch$' "$2" ||
            { echo "$2: no action 'Watch at a human pace' running flyswarm-lab watch"; exit 1; }
        echo "$2: valid" ;;
    metainfo)
        need appstreamcli
        appstreamcli validate --no-net --explain "$2" || exit 1
        # The legend shows a vulgar word: a store must not rate it as free of bad language.
        grep -q '<content_attribute id="language-profanity">mild</content_attribute>' "$2" ||
            { echo "$2: no content rating for the legend's mild language"; exit 1; } ;;
    man)
        need man
        shift
        fail=0
        for page in "$@"; do
            # groff's warnings go to standard error; the page itself is thrown away.
            LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" >/dev/null 2>"$work/err"
            status=$?
            # A control character in the source (a form feed where \f was meant) renders as
            # text without a warning.
            if LC_ALL=C grep -n $'[\x01-\x08\x0b-\x1f\x7f]' "$page" >"$work/ctl"; then
                echo "$page: a control character in the source:"; cat -A "$work/ctl"; fail=1
            elif [ "$status" -ne 0 ] || [ -s "$work/err" ]; then
                echo "$page: man exited with $status:"; cat "$work/err"; fail=1
            else
                echo "$page: no warnings"
            fi
        done
        exit $fail ;;
    links)
        # In the source tree: every relative link of these pages names a file that is there.
        shift
        fail=0
        for page in "$@"; do
            for link in $(grep -o '](\([^)#:]*\))' "$page" | sed 's/^](//; s/)$//'); do
                [ -e "$(dirname "$page")/$link" ] ||
                    { echo "$page: its link $link finds no file"; fail=1; }
            done
        done
        [ "$fail" -eq 0 ] && echo "every link of $# pages finds its file"
        exit $fail ;;
    install)
        cmake --install "$2" --prefix "$work/root/usr" >"$work/log" 2>&1 || { cat "$work/log"; exit 1; }
        (cd "$work/root" && find . -type f -printf '%P\n' | LC_ALL=C sort) >"$work/files"
        if ! diff -u "$3" "$work/files"; then
            echo "cmake --install put the files on the right (+), $3 lists those on the left (-)"
            exit 1
        fi
        # No empty or unreadable file: a generator that failed would leave one.
        while IFS= read -r file; do
            [ -s "$work/root/$file" ] || { echo "$file is empty"; exit 1; }
        done <"$work/files"
        # Every page and picture the installed README and its pages link to is installed too.
        for page in "$work"/root/usr/share/doc/flyswarm/README.md \
                    "$work"/root/usr/share/doc/flyswarm/docs/*.md; do
            for link in $(grep -o '](\([^)#:]*\))' "$page" | sed 's/^](//; s/)$//'); do
                target=$(dirname "$page")/$link
                # A manual page's source is linked for the source tree; installed, it is the
                # page in man/manS/ that the build made from it.
                if [[ $link =~ ^packaging/man/([^/]+)\.([0-9])\.in$ ]]; then
                    name=${BASH_REMATCH[1]} section=${BASH_REMATCH[2]}
                    target=$work/root/usr/share/man/man$section/$name.$section.gz
                fi
                [ -e "$target" ] ||
                    { echo "${page#"$work"/root/}: its link $link is not installed"; exit 1; }
            done
        done
        echo "cmake --install: the $(wc -l <"$work/files") files of $3"
        # Stripped as the package is: no symbols, and none of the compiler's sections that
        # Debian's tools strip too (.comment, .note); the build id stays.
        need readelf
        cmake --install "$2" --prefix "$work/stripped/usr" --strip >"$work/log" 2>&1 ||
            { cat "$work/log"; exit 1; }
        for program in usr/games/flyswarm usr/bin/flyswarm-lab; do
            sections=$(LC_ALL=C readelf -SW "$work/stripped/$program" |
                       sed -n 's/^ *\[ *[0-9]*\] \([^ ]*\).*/\1/p') || exit 1
            for unneeded in .comment .note .symtab; do
                if grep -qxF -- "$unneeded" <<<"$sections"; then
                    echo "$program keeps its $unneeded section after --strip"; exit 1
                fi
            done
            grep -qxF .note.gnu.build-id <<<"$sections" ||
                { echo "$program lost its build id"; exit 1; }
        done
        echo "cmake --install --strip: no .comment, .note or .symtab section" ;;
    *)
        echo "packaging_test.sh: say desktop, metainfo, man, links or install" >&2
        exit 2 ;;
esac
