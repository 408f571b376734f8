#!/usr/bin/env bash
# The real app's first run on JACK's dummy driver under a virtual display,
# with a fresh HOME: it rolls a patch, and the normal quit (SIGINT) saves it
# with the "opened" mark, a name of an adjective and a noun, and cables. A
# second start from that state rolls nothing: the name stays.
# Usage: app-firstrun-check.sh <path to Tidewell> <path to tidewell_state_tool>
set -euo pipefail

if [ -z "${TIDEWELL_IN_XVFB:-}" ]; then
    exec env TIDEWELL_IN_XVFB=1 xvfb-run -a -s "-screen 0 2560x1600x24" "$0" "$@"
fi

app="$1"
tool="$2"
work="$(mktemp -d)"
export HOME="$work/home"
mkdir -p "$HOME"
settings="$HOME/.Tidewell/Tidewell.settings"
. "$(dirname "$0")/app-jack.sh"

cleanup() {
    [ -n "${app_pid:-}" ] && kill -KILL -- "-$app_pid" 2>/dev/null || true
    wait "${app_pid:-0}" 2>/dev/null || true
    stop_jack
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# Starts the app, waits for its two output ports and its window (shown once
# the app has read its settings and rolled or restored its patch), then
# quits it with SIGINT; fails unless it ends with 0.
app_gone() { ! kill -0 "$app_pid" 2> /dev/null; }
window_shown() { xdotool search --onlyvisible --name '^Tidewell$' > /dev/null 2>&1; }
run_and_quit() {
    start_app_on_jack "$work/app.log"
    wait_for_outputs || true
    wait_until 90 "the rack window to show" window_shown || true
    kill -0 "$app_pid" 2>/dev/null || { echo "Tidewell exited early"; cat "$work/app.log"; exit 1; }
    kill -INT "$app_pid"
    local code=0
    wait_until 60 "the app to quit on SIGINT" app_gone || { echo "Tidewell did not quit on SIGINT"; exit 1; }
    wait "$app_pid" || code=$?
    app_pid=""
    [ "$code" -eq 0 ] || { echo "Tidewell quit with $code"; cat "$work/app.log"; exit 1; }
}

start_jack

[ ! -e "$settings" ] || { echo "the fresh HOME already holds settings"; exit 1; }
run_and_quit
first="$("$tool" first-run "$settings")" || { echo "the first run saved no rolled patch: $first"; exit 1; }

run_and_quit
second="$("$tool" get "$settings" patchName)"
[ "$second" = "$first" ] || { echo "the second start renamed \"$first\" to \"$second\""; exit 1; }

echo "The first run rolled \"$first\" with cables, saved on quit, and a second start kept it"
