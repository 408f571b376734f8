#!/usr/bin/env bash
# Runs the real standalone app under a virtual 2560 x 1600 display from a
# saved six-slot case (Blueprint finish, zoom 1) holding the translator in
# slot 0, two oscillators in slots 1 and 2 and the output in slot 5, with
# every knob of the second oscillator held out of the animation. ANIMATE
# must light the ANIM badge of exactly the modules whose knobs swing (the
# first oscillator and the output) and a second press must clear them.
# Usage: app-anim-check.sh <path to Tidewell> <path to tidewell_state_tool>
# TIDEWELL_SHOTS=<folder> keeps the screenshots.
set -euo pipefail

app="$1"
tool="$2"

if [ -z "${TIDEWELL_IN_XVFB:-}" ]; then
    exec env TIDEWELL_IN_XVFB=1 xvfb-run -a -s "-screen 0 2560x1600x24" "$0" "$@"
fi

cabinet=10202e   # Blueprint
. "$(dirname "$0")/app-screen.sh"

# Every continuous knob of osc2, held: its module has nothing left to swing.
held="$("$tool" knobs osc2)"
[ -n "$held" ] || { echo "the state tool listed no knobs of osc2"; exit 1; }

"$tool" write "$HOME/.Tidewell/Tidewell.settings" opened=true zoom=1 theme=4 \
    CABINET.size=6 CABINET.modules=midi@0,osc1@1,osc2@2,out@5 "knobHeld=$held"

start_app
wait_for_editor

# The badge of the module in slot s: its box (234, 30, 54, 14) in the panel,
# and the panel at (198 + 300 s, 40) with the drawer open. Filled with the
# finish's accent, which is near white in Blueprint.
badge_lit() { # slot
    local c; c="$(at $((198 + 300 * $1 + 240)) 73)"
    [ $((16#${c:0:2})) -ge 200 ] && [ $((16#${c:2:2})) -ge 200 ] && [ $((16#${c:4:2})) -ge 200 ]
}
lit_slots() {
    local s out=""
    for s in 0 1 2 5; do badge_lit "$s" && out="$out$s "; done
    echo "${out% }"
}

# Waits up to a minute, a screenshot at a time, for the lit badges to be
# `want`; says what was awaited and what was seen when they never are.
wait_for_badges() { # want what
    local end=$(( $(date +%s) + 60 )) seen
    while :; do
        locate "$2"
        seen="$(lit_slots)"
        [ "$seen" = "$1" ] && return 0
        [ "$(date +%s)" -lt "$end" ] || { fail "$2: waited for badges on slots \"$1\", saw \"$seen\""; return 1; }
        sleep 0.3
    done
}

wait_for_badges "" "before ANIMATE"

# ANIMATE (1414, 8, 74, 22 in the header).
xdotool mousemove $((cx + 1451)) $((cy + 19)) click 1
wait_for_badges "1 5" "ANIMATE on" || true

# The badges stay while the knobs swing.
sleep 1
locate swinging
[ "$(lit_slots)" = "1 5" ] || fail "while swinging the badges are on slots \"$(lit_slots)\", not \"1 5\""

xdotool mousemove $((cx + 1451)) $((cy + 19)) click 1
wait_for_badges "" "ANIMATE off" || true

finish "ANIMATE lit the ANIM badges of exactly the swinging modules, and off cleared them"
