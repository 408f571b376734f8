#!/usr/bin/env bash
# Runs the real standalone app on JACK's dummy driver under a virtual
# 2560 x 1600 display, from a saved six-slot case holding an oscillator, an
# envelope and a low-pass gate (Spaceship Silver finish, zoom 1, hints off):
# the oscillator plays through the gate, which the envelope opens. Checks by
# screenshot that the panels show their jacks, then holds the envelope's
# PULSE button with the mouse for a second and checks by recording that the
# oscillator sounds exactly while it is held.
# Usage: app-panels-check.sh <path to Tidewell> <path to tidewell_state_tool>
# TIDEWELL_SHOTS=<folder> keeps the screenshots.
set -euo pipefail

app="$1"
tool="$2"

if [ -z "${TIDEWELL_IN_XVFB:-}" ]; then
    exec env TIDEWELL_IN_XVFB=1 xvfb-run -a -s "-screen 0 2560x1600x24" "$0" "$@"
fi

cabinet=2b2018   # Spaceship Silver
. "$(dirname "$0")/app-screen.sh"

. "$(dirname "$0")/app-jack.sh"
trap stop_all EXIT

# osc1 SINE -> lpgA IN 1, envA OUT 1 -> lpgA CV 1, lpgA OUT 1 -> the bridge's input 1.
# A plug covers the socket it sits in: osc1's OUT stays free, so its socket
# shows below.
"$tool" write "$HOME/.Tidewell/Tidewell.settings" opened=true zoom=1 patchHints=false theme=0 \
    CABINET.size=6 CABINET.modules=osc1@0,envA@1,lpgA@2,out@5 \
    cable=osc1:1,lpgA:0 cable=envA:0,lpgA:4 cable=lpgA:0,out:0

start_jack

start_app
wait_for_editor
wait_for_outputs || fail "Tidewell registered no output ports"
sleep 1

# Slot 1 (x 198): osc1's OUT jack at (234, 390), its socket's dark ring at
# jack pixel (16, 7). Slot 2 (x 498): envA's channel-1 TRIG at (14, 84), the
# pulse input's orange ring at jack pixel (16, 3).
locate panels
expect_colour 448 437 0b0b0d 0 "osc1's OUT socket"
expect_colour 528 127 d0802e 3 "envA's channel-1 TRIG ring"

# Five seconds of the output: one of silence, the PULSE of channel 1 held for
# one, then the release and the decay.
jack_capture --daemon -d 5 --port Tidewell:out_1 --port Tidewell:out_2 "$work/pulse.wav" > "$work/capture.log" 2>&1 &
capture_pid=$!
sleep 1.5
xdotool mousemove $((cx + 537)) $((cy + 106)) mousedown 1
sleep 1
xdotool mouseup 1
wait "$capture_pid" || true
capture_pid=""
[ -s "$work/pulse.wav" ] || { fail "nothing recorded"; cat "$work/capture.log"; }

# The capture starts up to half a second after it is launched, so the press
# lies between 1.0 and 1.5 s of the recording and the release between 2.0
# and 2.5 s; the windows keep clear of both.
if [ -s "$work/pulse.wav" ]; then
    "$tool" quiet "$work/pulse.wav" 0.1 0.9 -60 || fail "the gate was open before PULSE was pressed"
    "$tool" tone "$work/pulse.wav" 1.55 1.95 261.63 || fail "the held PULSE did not let the oscillator through"
    "$tool" quiet "$work/pulse.wav" 4.0 5.0 -60 || fail "the sound did not decay to silence after the release"
fi

finish "the panels show their jacks, and a held PULSE plays the oscillator through the gate"
