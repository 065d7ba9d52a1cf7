#!/usr/bin/env bash
# The screen-reader test N times in a row (10 unless given) on a loaded machine: a busy loop on every
# core, and another X client drawing on the test's display all the while (QUELTAN_SCREEN_READER_NOISE).
# Installs what is missing (x11-apps, the drawing client, too) and builds the program first. One line
# per run; stops at the first failure and keeps that run: the test's output and the session's logs,
# the screen reader's full debug log among them (QUELTAN_KEEP_LOGS), in build/logs/stress/.
#   tests/screen_reader/stress.sh [N]
set -euo pipefail
# shellcheck disable=SC2034 # read by common.sh: its logs go to build/logs/stress/
command_name=stress
# shellcheck source-path=SCRIPTDIR source=../../scripts/lib/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/common.sh"

runs=${1:-10}
if [ "$#" -gt 1 ] || ! [[ $runs =~ ^[1-9][0-9]*$ ]]; then
    echo "usage: tests/screen_reader/stress.sh [N]" >&2
    exit 2
fi

# Before the set-up, whose logs go there too.
rm -rf "$log_dir"
mkdir -p "$log_dir"
ensure_packages "${build_packages[@]}" "${test_packages[@]}" x11-apps
build --target queltan

busy=()
stop_busy() { [ "${#busy[@]}" -eq 0 ] || kill "${busy[@]}" 2>/dev/null || true; }
trap stop_busy EXIT
trap 'exit 130' INT TERM
for _ in $(seq "$(nproc)"); do
    (while :; do :; done) &
    busy+=("$!")
done
echo "$(nproc) busy loops running; the screen-reader test (orca $(dpkg-query -W -f='${Version}' orca)) $runs times" \
    "with another client drawing" >&2

for run in $(seq "$runs"); do
    log=$log_dir/run-$run.log
    at=$SECONDS
    status=0
    QUELTAN_SCREEN_READER_NOISE=1 QUELTAN_KEEP_LOGS=1 /usr/bin/python3 "$repo_root/tests/screen_reader/screen_reader_test.py" \
        "$build_dir/queltan" >"$log" 2>&1 </dev/null || status=$?
    # The test names its session's folder when it keeps it.
    session=$(sed -n -e 's/^logs in //p' -e 's/^FAILED (logs in \(.*\)):$/\1/p' "$log" | tail -n 1)
    if [ "$status" -eq 0 ]; then
        echo "run $run of $runs: passed in $((SECONDS - at)) s" >&2
        [ -z "$session" ] || rm -rf "$session"
        continue
    fi
    # A skip (77) is a failure here: nothing was tested.
    echo "run $run of $runs: failed (status $status) after $((SECONDS - at)) s; output ${log#"$repo_root/"}" >&2
    if [ -n "$session" ] && [ -d "$session" ]; then
        cp -r "$session" "$log_dir/session-$run"
        rm -rf "$session"
        echo "  the session's logs: ${log_dir#"$repo_root/"}/session-$run" >&2
    fi
    sed -n -e '/^FAILED/,$p' -e '/^FAIL:/p' -e '/^SKIP:/p' "$log" | sed 's/^/  /' >&2
    exit 1
done
echo "stress: all $runs runs passed" >&2
