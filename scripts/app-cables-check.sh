#!/usr/bin/env bash
# Runs the real standalone app on JACK's dummy driver under a virtual
# 2560 x 1600 display from a saved six-slot case holding an oscillator and the
# output module, with no cables (Spaceship Silver finish, zoom 1, hints and
# flow off). The rack is silent; a cable dragged with the mouse from the
# oscillator's OUT to the Bridge's input 1 makes it play, both plugs show on
# their jacks, and Ctrl+Z takes the cable out again: silence, no plugs.
# Usage: app-cables-check.sh <path to Tidewell> <path to tidewell_state_tool>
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

"$tool" write "$HOME/.Tidewell/Tidewell.settings" opened=true zoom=1 patchHints=false flowMode=0 flow=false theme=0 \
    CABINET.size=6 CABINET.modules=osc1@0,out@1 cables=none

start_jack

start_app
wait_for_editor
wait_for_outputs || fail "Tidewell registered no output ports"

record() { # seconds file
    record_for "$1" "$work/$2" || true
    [ -s "$work/$2" ] || { fail "nothing recorded into $2"; cat "$work/capture.log"; }
}

# Where the plugs go: osc1's OUT socket in slot 1 and the Bridge's input 1
# in slot 2, in editor pixels.
out_x=449; out_y=443
in_x=529; in_y=123
hole=141416
plugged() { colour_at $out_x $out_y $hole 2 && colour_at $in_x $in_y $hole 2; }
unplugged() { not_colour_at $out_x $out_y $hole 2 && not_colour_at $in_x $in_y $hole 2; }

record 1 before.wav
[ -s "$work/before.wav" ] && { "$tool" quiet "$work/before.wav" 0.1 0.9 -60 || fail "the unpatched rack was not silent"; }
locate unpatched
expect_not_colour $out_x $out_y $hole 2 "a plug on osc1's OUT before patching"

# Press OUT, move in steps, release on the Bridge's input 1. The cable is
# made once both plugs show.
xdotool mousemove $((cx + out_x)) $((cy + out_y)) mousedown 1
for step in 1 2 3 4 5 6 7 8; do
    xdotool mousemove $((cx + out_x + (in_x - out_x) * step / 8)) $((cy + out_y + (in_y - out_y) * step / 8))
    sleep 0.05   # the pace of the drag, so that the editor sees the movement
done
xdotool mouseup 1
wait_until 60 "both plugs of the new cable on screen" screen_shows patched plugged || true

# A recording of a second and a half; a busy machine may take a moment
# longer to play the new cable, so it is recorded again until it plays.
plays() {
    rm -f "$work/patched.wav"
    record_for 1.5 "$work/patched.wav" || true
    [ -s "$work/patched.wav" ] && "$tool" tone "$work/patched.wav" 0.6 1.4 261.63
}
if ! wait_until 60 "the new cable to play the oscillator at 261.63 Hz" plays; then
    [ -s "$work/patched.wav" ] || { fail "nothing recorded into patched.wav"; cat "$work/capture.log"; }
    fail "the new cable did not play the oscillator"
fi
expect_colour $out_x $out_y $hole 2 "the plug on osc1's OUT"
expect_colour $in_x $in_y $hole 2 "the plug on the Bridge's input 1"

# Ctrl+Z: the cable goes, and with it the plugs; once they are gone from
# the screen the rack must be silent.
xdotool key ctrl+z
wait_until 60 "both plugs gone after Ctrl+Z" screen_shows undone unplugged || true
record 1.5 undone.wav
[ -s "$work/undone.wav" ] && { "$tool" quiet "$work/undone.wav" 0.6 1.4 -60 || fail "Ctrl+Z did not silence the rack"; }
expect_not_colour $out_x $out_y $hole 2 "a plug left on osc1's OUT after Ctrl+Z"
expect_not_colour $in_x $in_y $hole 2 "a plug left on the Bridge's input 1 after Ctrl+Z"

finish "a cable dragged from jack to jack plays, shows its plugs, and Ctrl+Z takes it out"
