#!/bin/sh
# What tests/isolate leaves behind when the test program ends well, aborts, or when the script
# itself is killed as CTest's timeout kills it: never a running helper, never a test folder.
set -eu
isolate=$(dirname "$0")/isolate
scratch=$(mktemp -d "${TMPDIR:-/tmp}/isolate-test.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
export ISOLATE_TEST_FOLDER="$scratch"
failures=0

fail() {
    echo "FAILED: $1"
    failures=$((failures + 1))
}

# Waits up to ten seconds for process $1 to be gone.
gone() {
    tries=0
    while kill -0 "$1" 2>/dev/null; do
        tries=$((tries + 1))
        [ "$tries" -le 200 ] || return 1
        sleep 0.05
    done
}

# Waits up to ten seconds for file $1 to exist.
appears() {
    tries=0
    until [ -s "$1" ]; do
        tries=$((tries + 1))
        [ "$tries" -le 200 ] || return 1
        sleep 0.05
    done
}

# Whether the test folders under $scratch/tmp are all gone (the sentinel removes them a moment
# after a killed script).
folders_gone() {
    tries=0
    while [ -n "$(ls -A "$scratch/tmp")" ]; do
        tries=$((tries + 1))
        [ "$tries" -le 200 ] || return 1
        sleep 0.05
    done
}

run_case() {
    rm -rf "$scratch/tmp" "$scratch/helper.pid"
    mkdir "$scratch/tmp"
}

# A program ending well: its exit code passes through, its folder goes.
run_case
status=0
TMPDIR="$scratch/tmp" "$isolate" sh -c 'test -d "$HOME" && exit 3' || status=$?
[ "$status" -eq 3 ] || fail "the exit code 3 came back as $status"
folders_gone || fail "a program ending well left its folder: $(ls "$scratch/tmp")"

# A program that aborts while a helper it started still runs: the helper ends with it.
run_case
status=0
TMPDIR="$scratch/tmp" "$isolate" sh -c 'sleep 300 & echo $! > "$ISOLATE_TEST_FOLDER/helper.pid"; kill -ABRT $$' || status=$?
[ "$status" -ne 0 ] || fail "an aborted program was reported as passing"
gone "$(cat "$scratch/helper.pid")" || fail "the helper of an aborted program still runs"
folders_gone || fail "an aborted program left its folder: $(ls "$scratch/tmp")"

# The script killed with SIGKILL while the program and its helper run: both end, the folder goes.
run_case
TMPDIR="$scratch/tmp" "$isolate" sh -c 'sleep 300 & echo $! > "$ISOLATE_TEST_FOLDER/helper.pid"; wait' &
script=$!
if appears "$scratch/helper.pid"; then
    kill -KILL "$script"
    wait "$script" || true
    gone "$(cat "$scratch/helper.pid")" || fail "the helper outlived the killed script"
    folders_gone || fail "the killed script left its folder: $(ls "$scratch/tmp")"
else
    fail "the program under the script never started"
    kill -KILL "$script"
fi

[ "$failures" -eq 0 ] && echo "PASSED"
exit "$failures"
