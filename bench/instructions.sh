#!/usr/bin/env bash
# Counts the instructions of one run of each command with valgrind's callgrind, a count the machine's
# noise does not move, and prints each total on a line of its own; a command that callgrind dumps
# more than once (--dump-after=FUNCTION) gives a line for each dump, that function's count each
# time it returns, and none for what followed the last.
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
    # Read as callgrind writes it, each dump once: a run of many dumps would fill the disk.
    local out="$work/callgrind.out" totals="$work/totals"
    rm -f "$out" && mkfifo "$out"
    awk '/^desc: Trigger: / { ending = $0 ~ /Program termination/ }
        /^totals: / { if (ending) last = $2; else { print $2; ++dumps } }
        END { if (!dumps && last != "") print last }' <"$out" >"$totals" &
    local reader=$!
    exec 3>"$out" # held open, so that the reader reads on from one dump to the next
    if ! env ${preload:+LD_PRELOAD="$preload"} valgrind --tool=callgrind "--callgrind-out-file=$out" --combine-dumps=yes \
        "${options[@]}" "$@" >/dev/null 2>"$out.log"; then
        exec 3>&-
        wait "$reader" || true
        echo "callgrind failed on $*:" >&2
        cat "$out.log" >&2
        return 1
    fi
    exec 3>&-
    wait "$reader"
    cat "$totals"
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
