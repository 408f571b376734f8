#!/usr/bin/env bash
# Runs the real standalone app on JACK's dummy driver under a virtual
# 2560 x 1600 display (an oscillator into the output, flow on, so that the
# cable's chevrons move on every tick; Blueprint finish, zoom 1), gives it a
# finish of Spaceship Silver from the THEME menu, and hides its window in
# three ways while Ctrl+Z and Ctrl+Shift+Z walk the finish back and forth:
#
# - minimised as a compositing window manager minimises (Xvfb runs none, and
#   `xdotool windowminimize` only asks one to): the window stays mapped and
#   is marked hidden in its _NET_WM_STATE (xprop). It stays on the screen,
#   so the screen shows that it stops drawing - the chevrons stand still,
#   and an undo made meanwhile does not show - and that, the mark taken
#   away, the new finish shows at once, with no exposure from the server to
#   ask for it;
# - minimised by a window manager that also unmaps it (xdotool windowunmap
#   after the mark): mapped again, its first picture shows the finish redone
#   meanwhile;
# - wholly covered by another window (ImageMagick's display); uncovered, the
#   finish undone meanwhile shows.
#
# After each, the window draws again (the chevrons move). Every change made
# while hidden is first seen in the state the app saves.
# Usage: app-hidden-check.sh <path to Tidewell> <path to tidewell_state_tool>
# TIDEWELL_SHOTS=<folder> keeps the screenshots.
set -euo pipefail

app="$1"
tool="$2"

if [ -z "${TIDEWELL_IN_XVFB:-}" ]; then
    exec env TIDEWELL_IN_XVFB=1 xvfb-run -a -s "-screen 0 2560x1600x24" "$0" "$@"
fi

cabinet=10202e   # Blueprint
silver=2b2018    # Spaceship Silver, the THEME menu's first finish
. "$(dirname "$0")/app-screen.sh"

. "$(dirname "$0")/app-jack.sh"
stop_cover() { [ -n "${cover_pid:-}" ] && end_process "$cover_pid" 30; cover_pid=""; }
trap 'stop_cover; stop_all' EXIT

settings="$HOME/.Tidewell/Tidewell.settings"
"$tool" write "$settings" opened=true zoom=1 theme=4 flow=true flowMode=1 patchHints=false \
    CABINET.size=6 CABINET.modules=osc1@0,out@1

start_jack
start_app
wait_for_editor
wait_for_outputs || fail "Tidewell registered no output ports"
wid="$(xdotool search --name '^Tidewell$' | head -1)"

# The pointer rests on the title, away from every button and tooltip.
rest() { xdotool mousemove $((cx + 120)) $((cy + 19)); }
rest

corner_is() { [ "$(at 2 3)" = "$1" ]; }
corner_becomes() { # rrggbb name what
    wait_until 60 "the corner (2, 3) to become $1 ($3)" screen_shows "$2" corner_is "$1"
}
saved_theme_is() { [ "$("$tool" get "$settings" theme 2> /dev/null)" = "$1" ]; }
saved_theme_becomes() { # finish what
    wait_until 60 "the saved state to hold finish $1 ($2)" saved_theme_is "$1"
}

# Whether the window's picture changes between two screenshots: the
# chevrons of the playing cable move on every tick while it draws.
window_area() { convert "$work/$1.png" -crop "$(window_size)+$cx+$cy" +repage "$work/$1-window.png"; }
window_changes() {
    shot before && window_area before && shot after && window_area after \
        && [ "$(compare -metric AE "$work/before-window.png" "$work/after-window.png" null: 2>&1 || true)" != 0 ]
}
# Still: the same picture in three screenshots in a row, over half a second
# at least (a loaded machine may leave a drawing window a frame behind for a
# moment, never for that long).
window_still() {
    local start="${EPOCHREALTIME/./}" n
    shot still0 && window_area still0 || return 1
    for n in 1 2; do
        shot "still$n" && window_area "still$n" || return 1
        [ "$(compare -metric AE "$work/still0-window.png" "$work/still$n-window.png" null: 2>&1 || true)" = 0 ] || return 1
    done
    [ $(( ${EPOCHREALTIME/./} - start )) -ge 500000 ] || { sleep 0.5; window_still; }
}
draws() { # when
    wait_until 60 "the window to draw ($1)" window_changes || fail "the window does not draw $1"
}

draws "at the start"

# THEME, its first finish: Spaceship Silver, one undo step.
key() { xdotool key --delay 80 "$@"; }
before="$(visible_windows)"
press_until "the THEME menu" "xdotool mousemove $((cx + 993)) $((cy + 19)) click 1" opened_since "$before" \
    || fail "THEME opened no menu"
key Down
key Return
rest
corner_becomes "$silver" silver "Spaceship Silver chosen" || fail "the THEME menu's first finish did not show"
saved_theme_becomes 0 "Spaceship Silver chosen" || true

# Minimised: still on the screen, it stops drawing; an undo meanwhile is in
# the saved state but not on the screen; the mark taken away, it shows.
xprop -id "$wid" -f _NET_WM_STATE 32a -set _NET_WM_STATE _NET_WM_STATE_HIDDEN
wait_until 60 "the minimised window to stop drawing" window_still || fail "the minimised window still draws"
key ctrl+z
saved_theme_becomes 4 "undone while minimised" || fail "Ctrl+Z while minimised did not reach the state"
shot minimised
corner_is "$silver" || fail "the minimised window drew the undo: the corner is $(at 2 3), not $silver"
xprop -id "$wid" -remove _NET_WM_STATE
corner_becomes "$cabinet" restored "the window shown again" || fail "shown again, the window kept the finish it had"
draws "after it was shown again"

# Minimised by a window manager that also unmaps the window, as the older
# ones do: the redo is made while it is marked (keys reach only a mapped
# window); unmapped, the mark taken away and mapped again, its first
# picture has the redone finish.
xprop -id "$wid" -f _NET_WM_STATE 32a -set _NET_WM_STATE _NET_WM_STATE_HIDDEN
wait_until 60 "the minimised window to stop drawing" window_still || fail "the minimised window still draws"
key ctrl+shift+z
saved_theme_becomes 0 "redone while minimised" || fail "Ctrl+Shift+Z while minimised did not reach the state"
xdotool windowunmap --sync "$wid"
xprop -id "$wid" -remove _NET_WM_STATE
xdotool windowmap --sync "$wid"
painted() { corner_is "$silver" || corner_is "$cabinet"; }
wait_until 60 "the mapped window to be painted" screen_shows mapped painted || fail "the mapped window shows $(at 2 3)"
corner_is "$silver" || fail "mapped again, the window first showed $(at 2 3), not the redone $silver"
draws "after it was mapped again"

# Covered by a window over the whole screen, the keyboard focus given back
# to the app's window beneath; uncovered, the undo made meanwhile shows.
display -geometry +0+0 -size 2560x1600 xc:gray30 > /dev/null 2>&1 &
cover_pid=$!
covered_up() { xdotool search --onlyvisible --name '^ImageMagick: ' > /dev/null 2>&1; }
wait_until 60 "the covering window" covered_up || fail "no window came to cover the app"
xdotool windowfocus --sync "$wid"
key ctrl+z
saved_theme_becomes 4 "undone while covered" || fail "Ctrl+Z while covered did not reach the state"
stop_cover
uncovered() { ! covered_up; }
wait_until 60 "the covering window to go" uncovered || true
corner_becomes "$cabinet" uncovered "the window uncovered" || fail "uncovered, the window shows $(at 2 3), not $cabinet"
draws "after it was uncovered"

finish "a hidden window draws nothing, and shown again it shows what changed meanwhile: minimised, unmapped, covered"
