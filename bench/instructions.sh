#!/usr/bin/env bash
# Counts the instructions of one run of each command with valgrind's callgrind, a count the machine's
# noise does not move, and prints each total on a line of its own.
# Usage: instructions.sh [--preload LIBRARY] [CALLGRIND_OPTION ...] -- COMMAND [-- COMMAND ...]
#   --preload  loaded into each command (LD_PRELOAD), e.g. the probe that ends it at its first paint
# A COMMAND is a program and its arguments; a command's output is dropped, and a failing one fails
# the whole count with callgrind's log.
set -euo pipefail

preload=
options=()
while [ "$#" -gt 0 ] && [ "$1" != -- ]; do
    if [ "$1" = --preload ]; then
        preload=$2
        shift 2
    else
        options+=("$1")
        shift
    fi
done
[ "$#" -gt 1 ] || { echo "usage: $0 [--preload LIBRARY] [CALLGRIND_OPTION ...] -- COMMAND [-- COMMAND ...]" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

count() {
    local out="$work/callgrind.out"
    if ! env ${preload:+LD_PRELOAD="$preload"} valgrind --tool=callgrind "--callgrind-out-file=$out" \
        "${options[@]}" "$@" >/dev/null 2>"$out.log"; then
        echo "callgrind failed on $*:" >&2
        cat "$out.log" >&2
        return 1
    fi
    sed -n 's/^totals: //p' "$out"
}

command=()
shift # the first --
for word in "$@" --; do
    if [ "$word" = -- ]; then
        count "${command[@]}"
        command=()
    else
        command+=("$word")
    fi
done
