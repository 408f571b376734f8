#!/usr/bin/env bash
# Runs the real standalone app against JACK's dummy driver under a virtual
# display: it must register its two output ports, keep running, and play the
# patch of the saved state it starts from.
# Usage: app-jack-check.sh <path to Tidewell> <path to tidewell_state_tool>
#            [<factory row> <from s> <to s> <Hz> ...]
# Without a row the saved patch is an oscillator into the output, heard at
# its pitch on both channels. With one it is that factory patch, recorded
# from `from` to `to` seconds after the app's start, and each Hz given must
# stand out of the recording's spectrum.
# TIDEWELL_CABINET=<rrggbb> also checks, by a screenshot, that the rack shows
# the patch's own finish: its cabinet colour at the editor's content (2, 3).
set -euo pipefail

# One virtual display for the app and the screenshots.
if [ -z "${TIDEWELL_IN_XVFB:-}" ]; then
    exec env TIDEWELL_IN_XVFB=1 xvfb-run -a -s "-screen 0 2560x1600x24" "$0" "$@"
fi

app="$1"
tool="$2"
shift 2
row=""
if [ "$#" -ge 4 ]; then
    row="$1"; from="$2"; to="$3"
    shift 3
    frequencies=("$@")
fi
work="$(mktemp -d)"
export HOME="$work/home"
mkdir -p "$HOME"
. "$(dirname "$0")/app-jack.sh"

cleanup() {
    # The app runs in a process group of its own.
    end_process "${app_pid:-}" 60 group
    stop_jack
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# The saved state the app restores at start-up, opened before, so the editor
# keeps its patch instead of rolling a first-run one.
if [ -n "$row" ]; then
    "$tool" write-factory "$row" "$HOME/.Tidewell/Tidewell.settings"
else
    "$tool" write "$HOME/.Tidewell/Tidewell.settings" opened=true
fi

start_jack

start_app_on_jack "$work/app.log"

# The patch plays from the moment the app's ports are registered: the
# seconds of a factory row are counted from then.
wait_for_outputs || true
started="$(date +%s.%N)"
ports="$(list_ports | grep -i tidewell || true)"

echo "JACK ports:"
echo "$ports"
outputs="$(echo "$ports" | grep -ci out || true)"
if [ "$outputs" -lt 2 ]; then
    echo "Tidewell did not register two output ports"
    echo "--- app log"; cat "$work/app.log"
    echo "--- jackd log"; cat "$work/jackd.log"
    exit 1
fi

record() { # seconds
    rm -f "$work/out.wav"
    record_for "$1" "$work/out.wav" || true
    [ -s "$work/out.wav" ]
}

if [ -n "$row" ]; then
    # Seconds `from` to `to` of the factory row: what it plays then is what
    # is measured.
    wait_for="$(awk -v from="$from" -v started="$started" -v now="$(date +%s.%N)" 'BEGIN { print from - (now - started) }')"
    duration="$(awk -v from="$from" -v to="$to" 'BEGIN { print to - from }')"
    if awk -v w="$wait_for" 'BEGIN { exit !(w > 0) }'; then
        sleep "$wait_for"
    fi
    if ! kill -0 "$app_pid" 2>/dev/null; then
        echo "Tidewell exited early"
        cat "$work/app.log"
        exit 1
    fi
    record "$duration" || { echo "nothing recorded"; cat "$work/capture.log"; exit 1; }
fi

if [ -n "$row" ]; then
    if ! "$tool" peaks "$work/out.wav" "${frequencies[@]}"; then
        echo "the recording of factory row $row does not hold ${frequencies[*]} Hz"
        cat "$work/app.log"
        exit 1
    fi
    if [ -n "${TIDEWELL_CABINET:-}" ]; then
        # The editor's corner is the first block of the cabinet colour; the
        # content point (2, 3) must hold it too.
        cabinet_shown() { import -window root "$work/rack.png" && "$tool" corner "$work/rack.png" "$TIDEWELL_CABINET" > /dev/null 2>&1; }
        wait_until 60 "the cabinet colour $TIDEWELL_CABINET on screen" cabinet_shown || true
        if ! corner="$("$tool" corner "$work/rack.png" "$TIDEWELL_CABINET")"; then
            echo "the rack of factory row $row does not show the cabinet colour $TIDEWELL_CABINET"
            exit 1
        fi
        read -r cx cy <<< "$corner"
        colour="$("$tool" pixel "$work/rack.png" $((cx + 2)) $((cy + 3)))"
        if [ "$colour" != "$TIDEWELL_CABINET" ]; then
            echo "content point (2, 3) of factory row $row is $colour, not $TIDEWELL_CABINET"
            exit 1
        fi
    fi
    echo "Tidewell runs on JACK with $outputs output ports and plays factory row $row"
    exit 0
fi

# Two seconds of the saved patch, recorded again until they hold its tone
# (the app may take a moment longer to play on a busy machine).
plays_saved() { record 2 && "$tool" measure "$work/out.wav" 261.63 > "$work/measure.log" 2>&1; }
if ! wait_until 60 "the saved patch's tone of 261.63 Hz" plays_saved; then
    [ -s "$work/out.wav" ] || { echo "nothing recorded"; cat "$work/capture.log"; exit 1; }
    cat "$work/measure.log"
    echo "the recording does not hold the saved patch's tone"
    cat "$work/app.log"
    exit 1
fi
cat "$work/measure.log"

echo "Tidewell runs on JACK with $outputs output ports and plays its saved patch"
