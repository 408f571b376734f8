#!/usr/bin/env bash
# Runs a check with a temporary folder of its own and fails it when it
# leaves anything behind, passed or failed: a process it started that is
# still running (found by that folder in its environment), or anything in
# the folder. Otherwise the check's own exit status. What was left is
# ended and removed, so that this leaves nothing either.
# Usage: leaves-nothing.sh <check> [arguments...]
set -uo pipefail

. "$(dirname "$0")/app-wait.sh"

own="$(mktemp -d "${TMPDIR:-/tmp}/tidewell-check.XXXXXX")"
status=0
TMPDIR="$own" "$@" || status=$?

# The processes started with this folder as their TMPDIR, but this shell.
left_running() {
    local file pid
    for file in /proc/[0-9]*/environ; do
        pid="${file#/proc/}"
        pid="${pid%/environ}"
        [ "$pid" != "$$" ] || continue
        grep -qzxF "TMPDIR=$own" "$file" 2> /dev/null && echo "$pid"
    done
}
none_running() { [ -z "$(left_running)" ]; }

# A process that was told to end may take a moment to go (the X server
# xvfb-run ends without waiting for it).
if ! wait_until 60 "the check's processes to end" none_running 2> /dev/null; then
    for pid in $(left_running); do
        echo "FAIL: left running: $(tr '\0' ' ' < "/proc/$pid/cmdline" 2> /dev/null) (pid $pid)"
        kill -KILL "$pid" 2> /dev/null || true
    done
    status=1
fi

left="$(cd "$own" && find . -mindepth 1 -maxdepth 2 | head -20)"
if [ -n "$left" ]; then
    echo "FAIL: left in the temporary folder:"
    echo "$left"
    [ "$status" -ne 0 ] || status=1
fi
rm -rf "$own"
exit "$status"
