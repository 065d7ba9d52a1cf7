# shellcheck shell=bash
# Sourced by the shell tests that start servers: a scratch folder in $work, and the processes whose
# ids they add to $pids, both gone when the test ends however it ends.
work=$(mktemp -d)
pids=()
cleanup() {
    local pid
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
