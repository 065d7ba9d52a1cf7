#!/usr/bin/env bash
# Runs the built program as a terminal user does, with no display at all, in a scratch folder: what
# it prints on which stream, its exit status, and that no file appears (result.rom least of all).
# Then in real sessions: a Wayland compositor (weston, headless) named by WAYLAND_DISPLAY alone is a
# graphical session, and on an X server (Xvfb) a result.rom that cannot be loaded is told on
# standard error as one line as well as in the dialog, and answering the dialog ends the program.
set -euo pipefail
program=$1
version=$2
# shellcheck source-path=SCRIPTDIR source=scratch.sh
source "$(dirname "${BASH_SOURCE[0]}")/scratch.sh"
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
help='(?s)^Usage: queltan .*result\.rom.*\Q'"$work"'\E/help/result\.rom.*Space.*\^.*V.*<.*>.*Goto.*Save.*Tab.*Page Up.*Page Down.*Ctrl\+Up.*Ctrl\+Down.*Ctrl\+S.*Ctrl\+G.*--version'
one_line='^queltan: [^\n]*\n?$'
check help 0 "$help" "" -- --help
check short-help 0 "${help//help\//short-help/}" "" -- -h
check version 0 "^queltan $version\n?$" "" -- --version
check unknown-option 2 "" "$one_line" -- --frobnicate
check unknown-short-option 2 "" "$one_line" -- -x
check file-argument 2 "" "$one_line" -- other.rom
check extra-argument 2 "" "$one_line" -- --help more
check no-display 1 "" '^queltan: [^\n]*graphical session[^\n]*\n?$' --
# The program's one line names the display, with none of Qt's before it, and the status is no abort.
check unreachable-display 1 "" "^queltan: [^\n]*:${free_display}[^\n]*graphical session[^\n]*\n?$" "DISPLAY=:$free_display" --
# scripts/run stops at once without a session, with the program's own line: nothing installed or built.
run_script=$(dirname "${BASH_SOURCE[0]}")/../scripts/run
mkdir "$work/run-no-display"
run_status=0
(cd "$work/run-no-display" && env -i PATH="$PATH" HOME="$work" bash "$run_script" >"$work/run-no-display.out" \
    2>"$work/run-no-display.err") || run_status=$?
if [ "$run_status" != 1 ] || [ -s "$work/run-no-display.out" ] || ! cmp -s "$work/no-display.err" "$work/run-no-display.err" ||
    [ -n "$(find "$work/run-no-display" -mindepth 1 -print -quit)" ]; then
    failures=$((failures + 1))
    echo "FAIL run-no-display (scripts/run, no display): status $run_status (1 wanted), or other output than the program's"
    echo "  program: $(cat "$work/no-display.err")"
    echo "  scripts/run: $(cat "$work/run-no-display.out" "$work/run-no-display.err")"
fi

# Runs COMMAND until it succeeds; false after 30 seconds.
wait_for() {
    local deadline=$((SECONDS + 30))
    until "$@"; do
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.05
    done
}
running() { kill -0 "$1" 2>/dev/null; }
fail_session() {
    failures=$((failures + 1))
    echo "FAIL $1"
    shift
    local log
    for log in "$@"; do [ -s "$log" ] && { echo "--- end of ${log##*/}:"; tail -n 10 "$log"; }; done
}
mkdir -m 700 "$work/runtime"

# Wayland alone: a compositor socket of another name than wayland-0, no DISPLAY, no QT_QPA_PLATFORM,
# no XDG_SESSION_TYPE. The window is there when the program announces its app id.
socket=queltan-cli-$$
XDG_RUNTIME_DIR="$work/runtime" weston --backend=headless-backend.so "--socket=$socket" --idle-time=0 \
    >"$work/weston.log" 2>&1 &
pids+=($!)
mkdir "$work/wayland-alone"
if ! wait_for test -S "$work/runtime/$socket"; then
    fail_session "wayland-alone: weston did not start" "$work/weston.log"
else
    (cd "$work/wayland-alone" && exec env -i PATH="$PATH" HOME="$work" XDG_RUNTIME_DIR="$work/runtime" \
        WAYLAND_DISPLAY="$socket" WAYLAND_DEBUG=1 "$program") 2>"$work/wayland-alone.log" &
    pid=$!
    pids+=("$pid")
    shown() { grep -q 'xdg_toplevel[@#][0-9]*\.set_app_id(' "$work/wayland-alone.log" || ! running "$pid"; }
    wait_for shown || true
    if ! running "$pid"; then
        fail_session "wayland-alone (WAYLAND_DISPLAY=$socket only): the program ended without a window" \
            "$work/wayland-alone.log"
    elif ! grep -q 'xdg_toplevel[@#][0-9]*\.set_app_id(' "$work/wayland-alone.log"; then
        fail_session "wayland-alone: no window within 30 s" "$work/wayland-alone.log"
    fi
    kill "$pid" 2>/dev/null || true
fi

# A result.rom that cannot be loaded (a folder of that name): the dialog shows, its reason is the one
# line on standard error (after whatever Qt warns of), and Return on the dialog ends with status 1.
# With a session bus, as on a desktop (without one, libdbus tries to start one through X11).
dbus-daemon --session --nofork --nopidfile --print-address=3 3>"$work/bus" >/dev/null 2>&1 &
pids+=($!)
wait_for test -s "$work/bus" || true
Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
mkdir -p "$work/load-error/result.rom"
if ! wait_for test -s "$work/display"; then
    fail_session "load-error: Xvfb did not start" "$work/xvfb.log"
else
    display=:$(head -1 "$work/display")
    (cd "$work/load-error" && exec env -i PATH="$PATH" HOME="$work" XDG_RUNTIME_DIR="$work/runtime" DISPLAY="$display" \
        DBUS_SESSION_BUS_ADDRESS="$(head -1 "$work/bus")" "$program") >"$work/load-error.out" 2>"$work/load-error.err" &
    pid=$!
    pids+=("$pid")
    dialog() {
        DISPLAY=$display xdotool search --onlyvisible --name '^queltan$' 2>/dev/null | head -1 >"$work/dialog"
        [ -s "$work/dialog" ] || ! running "$pid"
    }
    told() { grep -q 'queltan: Could not load' "$work/load-error.err"; }
    if ! wait_for dialog || ! [ -s "$work/dialog" ] || ! told; then
        fail_session "load-error: no dialog with the reason on standard error" "$work/load-error.err"
    else
        # xdotool's release of the key goes to a window that has gone: its complaint is no matter.
        DISPLAY=$display xdotool key --window "$(cat "$work/dialog")" Return 2>/dev/null || true
        ended() { ! running "$pid"; }
        status=0
        if ! wait_for ended; then
            fail_session "load-error: Return on the dialog did not end the program"
        else
            wait "$pid" || status=$?
            last=$(tail -n 1 "$work/load-error.err")
            expected="queltan: Could not load $work/load-error/result.rom: Is a directory"
            [ "$status" = 1 ] || fail_session "load-error: status $status, not 1" "$work/load-error.err"
            [ "$last" = "$expected" ] || fail_session "load-error: standard error ends in \"$last\", not \"$expected\"" \
                "$work/load-error.err"
            [ "$(grep -c 'Could not load' "$work/load-error.err")" = 1 ] ||
                fail_session "load-error: the reason is told more than once" "$work/load-error.err"
            [ ! -s "$work/load-error.out" ] || fail_session "load-error: unexpected standard output" "$work/load-error.out"
        fi
    fi
fi

[ "$failures" -eq 0 ] || exit 1
echo "command line: --help, -h, --version, three refusals, no display (the program and scripts/run) and an unreachable one;" \
    "a Wayland session by WAYLAND_DISPLAY alone; a load error on standard error and in the dialog"
