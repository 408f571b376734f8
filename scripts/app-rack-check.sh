#!/usr/bin/env bash
# Runs the real standalone app under a virtual 2560 x 1600 display from a
# saved six-slot case that holds only the output module in slot 6
# (Blueprint finish, zoom 1), and checks by screenshots that a module dragged
# from the drawer lands in the rack and that Ctrl+Z takes it out again.
# Usage: app-rack-check.sh <path to Tidewell> <path to tidewell_state_tool>
# TIDEWELL_SHOTS=<folder> keeps the screenshots.
set -euo pipefail

app="$1"
tool="$2"

if [ -z "${TIDEWELL_IN_XVFB:-}" ]; then
    exec env TIDEWELL_IN_XVFB=1 xvfb-run -a -s "-screen 0 2560x1600x24" "$0" "$@"
fi

cabinet=10202e   # Blueprint
. "$(dirname "$0")/app-screen.sh"

"$tool" write "$HOME/.Tidewell/Tidewell.settings" opened=true zoom=1 theme=4 \
    CABINET.size=6 CABINET.modules=out@5

start_app
wait_for_editor

# The drawer's first tile (TRANSLATOR) at (10, 66): its frame is the cabinet
# colour brightened by 0.18.
# Slot 2 is empty: the right edge of its upper hexagon (slot corner (498, 40)
# + (188, 130)) in Blueprint's white accent.
hexagon_lit() { local c; c="$(at 686 170)"; [ $((16#${c:0:2})) -ge 200 ] && [ $((16#${c:2:2})) -ge 200 ] && [ $((16#${c:4:2})) -ge 200 ]; }
first_look() { colour_at 13 116 34424d 2 && hexagon_lit; }
wait_until 60 "the first drawer tile and slot 2's empty plate on screen" screen_shows start first_look || true
expect_colour 13 116 34424d 2 "the first drawer tile"
hexagon_lit || fail "the empty slot's hexagon is $(at 686 170), not near white"

# The third tile, WAVEFORM REACTOR, dragged onto slot 2 in steps.
hexagon_dark() { ! hexagon_lit; }
drag 85 314 648 256
wait_until 60 "the empty plate of slot 2 to go after the drop" screen_shows placed hexagon_dark \
    || fail "slot 2 still shows an empty plate after the drop"

# Ctrl+Z: the oscillator leaves, the empty plate is back.
xdotool key ctrl+z
wait_until 60 "the empty plate of slot 2 back after Ctrl+Z" screen_shows undone hexagon_lit \
    || fail "Ctrl+Z did not give the empty slot back: $(at 686 170)"

finish "a module dragged from the drawer lands in the rack, and Ctrl+Z takes it out"
