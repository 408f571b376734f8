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

# Slot 1 (x 198): osc1's OUT jack at (234, 390), its socket's dark ring at
# jack pixel (16, 7). Slot 2 (x 498): envA's channel-1 TRIG at (14, 84), the
# pulse input's orange ring at jack pixel (16, 3).
jacks_shown() { colour_at 448 437 0b0b0d 0 && colour_at 528 127 d0802e 3; }
wait_until 60 "osc1's OUT socket and envA's TRIG ring on screen" screen_shows panels jacks_shown || true
expect_colour 448 437 0b0b0d 0 "osc1's OUT socket"
expect_colour 528 127 d0802e 3 "envA's channel-1 TRIG ring"

# The output from a second before the press of PULSE on channel 1, held for
# one, to the release's decay. The recording is connected before the second
# of silence starts, so the press lies at 1 s of it or later; the held tone
# is measured from where the gate is first heard to open.
start_recording pulse.wav || fail "the recording did not start"
sleep 1     # the second of silence before the press
xdotool mousemove $((cx + 537)) $((cy + 106)) mousedown 1
sleep 1     # the press held
xdotool mouseup 1
sleep 3.5   # the release and the decay; the last second must be silent
stop_recording
judge_held_tone "$work/pulse.wav" 261.63 "the gate was open before PULSE was pressed" \
    "the held PULSE did not let the oscillator through" "the sound did not decay to silence after the release"

finish "the panels show their jacks, and a held PULSE plays the oscillator through the gate"
