#!/usr/bin/env bash
# Runs the real standalone app on JACK's dummy driver under a virtual
# 2560 x 1600 display, from a saved six-slot case (Blueprint finish, zoom 1,
# hints off) in which the touch keys play an oscillator through a low-pass
# gate that an envelope opens. Holds pad 9 ("A") with the mouse for a second:
# the recording must be silent before, hold 440 Hz on both channels while the
# pad is held and die away after the release; a screenshot during the hold
# shows the pad lit in the finish's white accent, one after it does not.
# Usage: app-touchkeys-check.sh <path to Tidewell> <path to tidewell_state_tool>
# TIDEWELL_SHOTS=<folder> keeps the screenshots.
set -euo pipefail

app="$1"
tool="$2"

if [ -z "${TIDEWELL_IN_XVFB:-}" ]; then
    exec env TIDEWELL_IN_XVFB=1 xvfb-run -a -s "-screen 0 2560x1600x24" "$0" "$@"
fi

cabinet=10202e   # Blueprint
. "$(dirname "$0")/app-screen.sh"

. "$(dirname "$0")/app-jack.sh"
trap stop_all EXIT

# kbd PITCH -> osc1 PITCH, kbd PULSE -> envA TRIG 1, envA OUT 1 -> lpgA CV 1,
# osc1 OUT -> lpgA IN 1, lpgA OUT 1 -> the bridge's input 1.
"$tool" write "$HOME/.Tidewell/Tidewell.settings" opened=true zoom=1 patchHints=false theme=4 \
    CABINET.size=6 CABINET.modules=kbd@0,osc1@2,envA@3,lpgA@4,out@5 \
    cable=kbd:0,osc1:0 cable=kbd:1,envA:0 cable=envA:0,lpgA:4 cable=osc1:0,lpgA:0 cable=lpgA:0,out:0

start_jack

start_app
wait_for_editor
wait_for_outputs || fail "Tidewell registered no output ports"

# Every channel of an rrggbb colour at least 220: the white accent at 0.9.
bright() {
    local c="$1" i
    for i in 0 2 4; do
        [ $((16#${c:$i:2})) -ge 220 ] || return 1
    done
}
pad_lit() { bright "$(at 579 272)"; }
pad_dark() { ! pad_lit; }

# The output from a second before pad 9 is touched near its top, held for
# a second once it lights, to the release's decay. The kbd panel's slot
# starts at content x 198; pad 9's column is 362..400, its hexagon centred
# on (381, 232). The recording is connected before the second of silence
# starts, so the touch lies at 1 s of it or later; the held tone is
# measured from where it is first heard.
start_recording pad.wav || fail "the recording did not start"
sleep 1     # the second of silence before the touch
xdotool mousemove $((cx + 579)) $((cy + 200)) mousedown 1
wait_until 30 "pad 9 to light while it is held" screen_shows held pad_lit || true
held="$(at 579 272)"
sleep 1     # the pad held
xdotool mouseup 1
wait_until 30 "pad 9 to go dark after the release" screen_shows released pad_dark || true
released="$(at 579 272)"
sleep 4     # the decay; the last second must be silent
stop_recording

bright "$held" || fail "pad 9 is $held while held, not lit in the white accent"
bright "$released" && fail "pad 9 is still lit ($released) after the release"

judge_held_tone "$work/pad.wav" 440 "sound before the pad was touched" \
    "the held pad 9 did not play A at 440 Hz" "the sound did not die away after the release"

finish "pad 9 of the touch keys plays A at 440 Hz while held and lights while it is touched"
