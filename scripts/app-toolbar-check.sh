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

# Header buttons at zoom 1, by their centres; (120, 19) is the title, where
# the pointer rests between presses.
press() { xdotool mousemove $((cx + $1)) $((cy + $2)) click 1; }
rest() { xdotool mousemove $((cx + 120)) $((cy + 19)); }

# Waits for the corner (2, 3) to leave or reach a colour; the last
# screenshot is the one looked at afterwards.
corner_is() { [ "$(at 2 3)" = "$1" ]; }
corner_is_not() { [ "$(at 2 3)" != "$1" ]; }
corner_becomes() { # rrggbb name
    wait_until 60 "the corner (2, 3) to become $1 ($2)" screen_shows "$2" corner_is "$1"
}
corner_leaves() { # rrggbb name
    wait_until 60 "the corner (2, 3) to leave $1 ($2)" screen_shows "$2" corner_is_not "$1"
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

# QUICK SAVE at (774, 8, 72, 22): it reads SAVED for 2.2 s after a save,
# then QUICK SAVE again. A pressed button keeps the keyboard focus, which
# tints it: the look compared with is the one after an earlier press, once
# SAVED has gone.
button_area() { convert "$work/$1.png" -crop "72x22+$((cx + 774))+$((cy + 8))" +repage "$work/$1-button.png"; }
differing() { compare -metric AE "$work/$1-button.png" "$work/$2-button.png" null: 2>&1 || true; }
saved_files() { find "$HOME" -path '*My Patches/*.zrack' 2> /dev/null | grep -c . || true; }
files_saved() { [ "$(saved_files)" -ge "$1" ]; }
button_shot() { shot_name="$1"; shot "$1" && button_area "$1"; }
looks_like() { button_shot "$2" && [ "$(differing "$1" "$2")" = 0 ]; }
looks_unlike() { button_shot "$2" && [ "$(differing "$1" "$2")" != 0 ]; }

# The first press's SAVED has gone 2.2 s after its file is written (the
# app's own time, which is the behaviour here); the look is taken once it
# has been the same over half a second, well after that time.
settled() {
    [ $(( ${EPOCHREALTIME/./} - first_saved )) -ge 2600000 ] || return 1
    button_shot settling
    sleep 0.5
    looks_like settling before
}

press 810 19
rest
wait_until 60 "the first QUICK SAVE's file in My Patches" files_saved 1 || fail "QUICK SAVE wrote no file"
first_saved=${EPOCHREALTIME/./}
wait_until 60 "QUICK SAVE's look to settle after the first press" settled || true

press 810 19
rest
wait_until 60 "QUICK SAVE to read SAVED after the second press" looks_unlike before saved \
    || fail "QUICK SAVE looks the same after the press"
wait_until 60 "QUICK SAVE to read QUICK SAVE again" looks_like before after \
    || fail "QUICK SAVE differs in $(differing before after) pixels long after the press"
saved="$(saved_files)"
[ "$saved" = 2 ] || fail "two presses of QUICK SAVE wrote $saved files"

finish "RANDOM changed the finish to $rolled, Ctrl+Z and Ctrl+Shift+Z walked it, QUICK SAVE read SAVED for a moment"
