#!/usr/bin/env bash
# Runs the real standalone app under a virtual 2560 x 1600 display (Blueprint
# finish, zoom 1) and drives the toolbar with xdotool: RANDOM gives the rack
# another finish (the toolbar's corner shows its cabinet colour), Ctrl+Z
# brings Blueprint back and Ctrl+Shift+Z the new finish; QUICK SAVE reads
# otherwise for a moment and then as before.
# Usage: app-toolbar-check.sh <path to Tidewell> <path to tidewell_state_tool>
# TIDEWELL_SHOTS=<folder> keeps the screenshots.
set -euo pipefail

app="$1"
tool="$2"

if [ -z "${TIDEWELL_IN_XVFB:-}" ]; then
    exec env TIDEWELL_IN_XVFB=1 xvfb-run -a -s "-screen 0 2560x1600x24" "$0" "$@"
fi

cabinet=10202e   # Blueprint
. "$(dirname "$0")/app-screen.sh"

"$tool" write "$HOME/.Tidewell/Tidewell.settings" opened=true zoom=1 theme=4

# The cabinet colour of every finish but Blueprint.
other_cabinets=" 2b2018 141210 3a2418 0a0816 0e100e 1b1e22 2a1e10 251409 0d0e10 14302a 180a0c 12161c 0e1013 070d0b 05050a 040804 "

start_app
wait_for_editor
sleep 0.5

# Header buttons at zoom 1, by their centres; (120, 19) is the title, where
# the pointer rests between presses.
press() { xdotool mousemove $((cx + $1)) $((cy + $2)) click 1; }
rest() { xdotool mousemove $((cx + 120)) $((cy + 19)); }

# Waits up to 5 s for the corner (2, 3) to leave or reach a colour; the
# last screenshot is the one looked at afterwards.
corner_becomes() { # rrggbb name
    for _ in $(seq 1 25); do
        sleep 0.2
        shot_name="$2"; shot "$2"
        [ "$(at 2 3)" = "$1" ] && return 0
    done
    return 1
}
corner_leaves() { # rrggbb name
    for _ in $(seq 1 25); do
        sleep 0.2
        shot_name="$2"; shot "$2"
        [ "$(at 2 3)" != "$1" ] && return 0
    done
    return 1
}

press 1174 19
rest
if corner_leaves "$cabinet" random; then
    rolled="$(at 2 3)"
    [[ "$other_cabinets" == *" $rolled "* ]] || fail "after RANDOM the corner is $rolled, no finish's cabinet colour"
else
    fail "RANDOM left the corner at $cabinet"
    rolled=""
fi

xdotool key ctrl+z
corner_becomes "$cabinet" undone || fail "Ctrl+Z left the corner at $(at 2 3), not $cabinet"
if [ -n "$rolled" ]; then
    xdotool key ctrl+shift+z
    corner_becomes "$rolled" redone || fail "Ctrl+Shift+Z left the corner at $(at 2 3), not $rolled"
fi

# QUICK SAVE at (774, 8, 72, 22): its pixels with the pointer elsewhere,
# then 0.5 s and 3 s after a press. A pressed button keeps the keyboard
# focus, which tints it: the pixels before are those after an earlier
# press, once SAVED has gone.
button_area() { convert "$work/$1.png" -crop "72x22+$((cx + 774))+$((cy + 8))" +repage "$work/$1-button.png"; }
differing() { compare -metric AE "$work/$1-button.png" "$work/$2-button.png" null: 2>&1 || true; }

# Sleeps until a number of seconds after the press.
since_press() { sleep "$(awk -v s="$start" -v n="$(date +%s.%N)" -v t="$1" 'BEGIN { d = t - (n - s); print (d > 0 ? d : 0) }')"; }

start=$(date +%s.%N)
press 810 19
rest
since_press 2.6
shot_name=before; shot before; button_area before
start=$(date +%s.%N)
press 810 19
rest
since_press 0.5
shot_name=saved; shot saved; button_area saved
since_press 3.0
shot_name=after; shot after; button_area after

[ "$(differing before saved)" != "0" ] || fail "QUICK SAVE looks the same 0.5 s after the press"
[ "$(differing before after)" = "0" ] || fail "QUICK SAVE differs in $(differing before after) pixels 3 s after the press"
saved="$(find "$HOME" -path '*My Patches/*.zrack' 2> /dev/null | grep -c . || true)"
[ "$saved" = 2 ] || fail "two presses of QUICK SAVE wrote $saved files"

finish "RANDOM changed the finish to $rolled, Ctrl+Z and Ctrl+Shift+Z walked it, QUICK SAVE read SAVED for a moment"
