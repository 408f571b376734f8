#!/usr/bin/env bash
# Runs the real standalone app on JACK's dummy driver under a virtual
# 2560 x 1600 display from a saved six-slot case of three oscillators and the
# Bridge, all three oscillators patched into the Bridge's input 1, so that
# three plugs stack on that jack (Blueprint finish, zoom 1, hints and flow
# off). A long press on the top plug opens the chooser of the cable to move;
# its second row carries that cable, a click on the Bridge's input 2 plugs it
# there, and Ctrl+Z puts it back.
# Usage: app-cable-stack-check.sh <path to Tidewell> <path to tidewell_state_tool>
# TIDEWELL_SHOTS=<folder> keeps the screenshots.
set -euo pipefail

app="$1"
tool="$2"

if [ -z "${TIDEWELL_IN_XVFB:-}" ]; then
    exec env TIDEWELL_IN_XVFB=1 xvfb-run -a -s "-screen 0 2560x1600x24" "$0" "$@"
fi

cabinet=10202e   # Blueprint
panel=1a3556     # Blueprint's box colour
hole=141416
. "$(dirname "$0")/app-screen.sh"

. "$(dirname "$0")/app-jack.sh"
trap stop_all EXIT

"$tool" write "$HOME/.Tidewell/Tidewell.settings" opened=true zoom=1 patchHints=false flowMode=0 flow=false theme=4 \
    CABINET.size=6 CABINET.modules=osc1@0,osc2@1,osc3@2,out@3 \
    cable=osc1:0,out:0 cable=osc2:0,out:0 cable=osc3:0,out:0

start_jack

start_app
wait_for_editor

# The Bridge's input 1 with its three plugs fanned upwards, and its input 2.
in1_x=1129; in1_top=117
in2_x=1129; in2_y=195

# The cables are drawn over the panels once the patch is up.
wait_until 60 "the top plug on the Bridge's input 1" screen_shows stacked colour_at $in1_x $in1_top $hole 2 || true
expect_colour $in1_x $in1_top $hole 2 "the top plug on the Bridge's input 1"
expect_not_colour $in2_x $in2_y $hole 2 "a plug on the Bridge's input 2 before the move"

# A long press: the chooser of the cable to move opens beside the jack once
# the app has seen the button held for its long-press time; the button is
# held until the chooser shows (a busy machine sees the press late).
xdotool mousemove $((cx + in1_x)) $((cy + in1_top)) mousedown 1
wait_until 60 "the mover chooser's box while the press is held" screen_shows chooser colour_at 1148 150 $panel 6 || true
xdotool mouseup 1
wait_until 30 "the mover chooser's box after the release" screen_shows chooser colour_at 1148 150 $panel 6 || true
expect_colour 1148 150 $panel 6 "the mover chooser's box"

# Its second row, then the Bridge's input 2, then Escape for the selection.
# The moved plug shows on input 2 and the stack on input 1 loses its top.
xdotool mousemove $((cx + 1245)) $((cy + 221)) click 1
xdotool mousemove $((cx + in2_x)) $((cy + in2_y))
xdotool click 1
xdotool key Escape
plug_moved() { colour_at $in2_x $in2_y $hole 2 && not_colour_at $in1_x $in1_top $hole 2; }
wait_until 60 "the plug moved from the Bridge's input 1 to its input 2" screen_shows moved plug_moved || true
expect_colour $in2_x $in2_y $hole 2 "the moved plug on the Bridge's input 2"
expect_not_colour $in1_x $in1_top $hole 2 "a third plug still on the Bridge's input 1"

# One undo step puts it back.
xdotool key ctrl+z
plug_back() { colour_at $in1_x $in1_top $hole 2 && not_colour_at $in2_x $in2_y $hole 2; }
wait_until 60 "the plug back on the Bridge's input 1 after Ctrl+Z" screen_shows undone plug_back || true
expect_colour $in1_x $in1_top $hole 2 "the third plug back on the Bridge's input 1 after Ctrl+Z"
expect_not_colour $in2_x $in2_y $hole 2 "a plug left on the Bridge's input 2 after Ctrl+Z"

finish "a long press on stacked plugs opens the mover chooser, its row carries a cable to another jack, and Ctrl+Z puts it back"
