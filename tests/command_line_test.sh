#!/usr/bin/env bash
# Runs the built program as a terminal user does, with no display at all, in a scratch folder: what
# it prints on which stream, its exit status, and that no file appears (result.rom least of all).
set -euo pipefail
program=$1
version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# An X display nobody serves, to reach the case where one is named but cannot be opened.
free_display=99
while [ -e "/tmp/.X11-unix/X$free_display" ] || [ -e "/tmp/.X$free_display-lock" ]; do
    free_display=$((free_display + 1))
done

# check NAME STATUS STDOUT-PATTERN STDERR-PATTERN [ENV=VALUE ...] -- [ARG ...]
# The patterns are Perl regular expressions for the whole of each stream; "" means empty.
check() {
    local name=$1 status=$2 out_pattern=$3 err_pattern=$4
    shift 4
    local environment=()
    while [ "$1" != -- ]; do environment+=("$1"); shift; done
    shift
    local folder="$work/$name" actual=0
    mkdir "$folder"
    (cd "$folder" && env -u DISPLAY -u WAYLAND_DISPLAY -u WAYLAND_SOCKET -u QT_QPA_PLATFORM -u XDG_SESSION_TYPE \
        "${environment[@]}" "$program" "$@" >"$work/$name.out" 2>"$work/$name.err") || actual=$?
    local problems=()
    [ "$actual" = "$status" ] || problems+=("status $actual, not $status")
    local out err
    out=$(cat "$work/$name.out")
    err=$(cat "$work/$name.err")
    if [ -z "$out_pattern" ]; then [ -z "$out" ] || problems+=("unexpected standard output"); fi
    if [ -n "$out_pattern" ] && ! grep -Pqz -- "$out_pattern" <<<"$out"; then problems+=("standard output does not match"); fi
    if [ -z "$err_pattern" ]; then [ -z "$err" ] || problems+=("unexpected standard error"); fi
    if [ -n "$err_pattern" ] && ! grep -Pqz -- "$err_pattern" <<<"$err"; then problems+=("standard error does not match"); fi
    local left
    left=$(find "$folder" -mindepth 1 -printf '%P ')
    [ -z "$left" ] || problems+=("left files behind: $left")
    if [ "${#problems[@]}" -gt 0 ]; then
        failures=$((failures + 1))
        echo "FAIL $name (queltan $*): ${problems[*]}"
        echo "  stdout: $out"
        echo "  stderr: $err"
    fi
}

# Every key the window has, the file and the folder it is in.
help='(?s)^Usage: queltan .*result\.rom.*\Q'"$work"'\E/help/result\.rom.*Space.*\^.*V.*<.*>.*Goto.*Save.*Tab.*--version'
one_line='^queltan: [^\n]*\n?$'
check help 0 "$help" "" -- --help
check short-help 0 "${help//help\//short-help/}" "" -- -h
check version 0 "^queltan $version\n?$" "" -- --version
check unknown-option 2 "" "$one_line" -- --frobnicate
check unknown-short-option 2 "" "$one_line" -- -x
check file-argument 2 "" "$one_line" -- other.rom
check extra-argument 2 "" "$one_line" -- --help more
check no-display 1 "" '^queltan: [^\n]*graphical session[^\n]*\n?$' --
# Qt says why it could not connect; the last line is the program's, and the status is no abort.
check unreachable-display 1 "" "\nqueltan: [^\n]*:${free_display}[^\n]*graphical session[^\n]*\n?$" "DISPLAY=:$free_display" --

[ "$failures" -eq 0 ] || exit 1
echo "command line: --help, -h, --version, three refusals, no display and an unreachable one"
