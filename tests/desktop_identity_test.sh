#!/usr/bin/env bash
# Docks and shells match a window to its menu entry by the window's X11 class or its Wayland app id.
# Runs the built program on a real X server (Xvfb) and a real Wayland compositor (weston, headless)
# and checks that the window's class is the entry's StartupWMClass and its app id the entry's name.
set -euo pipefail
program=$1
entry=$2
# shellcheck source-path=SCRIPTDIR source=scratch.sh
source "$(dirname "${BASH_SOURCE[0]}")/scratch.sh"
# Says why, with the end of what the program and the servers said.
fail() {
    local log
    echo "$*"
    for log in "$work"/*.log; do
        [ -s "$log" ] && { echo "--- end of ${log##*/}:"; tail -n 15 "$log"; }
    done
    exit 1
}

# Runs COMMAND until it succeeds, for at most 30 seconds.
wait_for() {
    local what=$1 deadline=$((SECONDS + 30))
    shift
    until "$@"; do
        [ "$SECONDS" -lt "$deadline" ] || fail "timed out waiting for $what"
        sleep 0.05
    done
}

app_id=$(basename "$entry" .desktop)
wm_class=$(sed -n 's/^StartupWMClass=//p' "$entry")
[ -n "$wm_class" ] || fail "$entry has no StartupWMClass"
mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime"

# X11: the class is the second string of WM_CLASS.
Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
wait_for "Xvfb" test -s "$work/display"
display=:$(head -1 "$work/display")
mkdir "$work/x11"
(cd "$work/x11" && exec env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY="$display" "$program") 2>"$work/x11.log" &
pids+=($!)
window_on_x11() { xwininfo -display "$display" -root -tree | awk '/"QUELTAN": \(/ { print $1; found = 1 } END { exit !found }' >"$work/window"; }
wait_for "the window on X11" window_on_x11
class=$(xprop -display "$display" -id "$(head -1 "$work/window")" WM_CLASS)
[[ $class =~ ^WM_CLASS\(STRING\)\ =\ \"[^\"]*\",\ \"([^\"]*)\"$ ]] || fail "no WM_CLASS: $class"
[ "${BASH_REMATCH[1]}" = "$wm_class" ] || fail "X11 class ${BASH_REMATCH[1]}, but the entry says StartupWMClass=$wm_class"

# Wayland: the app id the program announces, as the client library traces it (libwayland 1.21 writes
# an object as xdg_toplevel@15, 1.23 as xdg_toplevel#15).
weston --backend=headless-backend.so --socket=queltan-test --idle-time=0 >"$work/weston.log" 2>&1 &
pids+=($!)
wait_for "weston" test -S "$XDG_RUNTIME_DIR/queltan-test"
mkdir "$work/wayland"
(cd "$work/wayland" && exec env -u DISPLAY WAYLAND_DISPLAY=queltan-test QT_QPA_PLATFORM=wayland WAYLAND_DEBUG=1 \
    "$program") 2>"$work/wayland.log" &
pids+=($!)
wait_for "the window on Wayland" grep -q 'xdg_toplevel[@#][0-9]*\.set_app_id(' "$work/wayland.log"
announced=$(sed -n 's/.*xdg_toplevel[@#][0-9]*\.set_app_id("\(.*\)").*/\1/p' "$work/wayland.log" | tail -1)
[ "$announced" = "$app_id" ] || fail "Wayland app id $announced, but the entry is $app_id.desktop"

echo "desktop identity: X11 class $wm_class and Wayland app id $app_id match the menu entry"
