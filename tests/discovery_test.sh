#!/usr/bin/env bash
# Every case a test binary lists must be one ctest runs: a printed parameter that ends a listed line in
# a backslash, for instance, joins two cases into one test name, and the second never runs.
# Usage: discovery_test.sh BUILD_DIR BINARY...
set -euo pipefail
build_dir=$1
shift

# ctest's names, without the parameter that gtest_discover_tests appends after "  # ".
known=$(cd "$build_dir" && ctest -N | sed -n 's/^ *Test *#[0-9]*: //p' | sed 's/  # .*//')
missing=0 listed=0
for binary in "$@"; do
    while IFS= read -r name; do
        listed=$((listed + 1))
        if ! grep -qxF -- "$name" <<<"$known"; then
            echo "$(basename "$binary") lists $name, which ctest does not run"
            missing=$((missing + 1))
        fi
    done < <("$binary" --gtest_list_tests | awk '/^[^ ]/ { suite = $1; next } { print suite $1 }')
done
[ "$listed" -gt 0 ] || { echo "no cases listed"; exit 1; }
[ "$missing" -eq 0 ] || exit 1
echo "ctest runs all $listed listed cases"
